#!/usr/bin/python3
"""A stand-in for the desktop portal's screenshot service on the tests' private
session bus: owns org.freedesktop.portal.Desktop and answers
org.freedesktop.portal.Screenshot.Screenshot as a real portal does, with a
request object whose Response signal follows the call's reply.

  portal-peer.py PICTURE [cancel]

Each call prints one JSON line ({"event": "screenshot", "options": {...}});
the Response carries file://PICTURE, or says the user cancelled (1).
Run with the system Python, which has python3-dbus and python3-gi.
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

REQUEST_IFACE = 'org.freedesktop.portal.Request'


def main(picture, outcome='taken'):
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    requests = []

    class Request(dbus.service.Object):
        @dbus.service.signal(REQUEST_IFACE, signature='ua{sv}')
        def Response(self, response, results):
            pass

    class Portal(dbus.service.Object):
        @dbus.service.method('org.freedesktop.portal.Screenshot', in_signature='sa{sv}', out_signature='o',
                             sender_keyword='sender')
        def Screenshot(self, parent_window, options, sender=None):
            token = str(options.get('handle_token', 'request'))
            path = '/org/freedesktop/portal/desktop/request/%s/%s' % (sender[1:].replace('.', '_'), token)
            request = Request(bus, path)
            requests.append(request)
            print(json.dumps({'event': 'screenshot', 'options': {str(k): bool(v) if isinstance(v, dbus.Boolean) else str(v)
                                                                  for k, v in options.items()}}), flush=True)

            def answer():
                if outcome == 'cancel':
                    request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature='sv'))
                else:
                    request.Response(dbus.UInt32(0), dbus.Dictionary({'uri': 'file://' + picture}, signature='sv'))
                return False

            # The reply goes out first; the picker's answer comes later, as on a desktop.
            GLib.timeout_add(100, answer)
            return dbus.ObjectPath(path)

    portal = Portal(bus, '/org/freedesktop/portal/desktop')
    name = dbus.service.BusName('org.freedesktop.portal.Desktop', bus)
    print(json.dumps({'event': 'ready'}), flush=True)
    GLib.MainLoop().run()
    del portal, name


if __name__ == '__main__':
    main(*sys.argv[1:])
