#!/usr/bin/python3
"""The desktop's D-Bus and X peers for the end-to-end tests of the tray, the
notifications and the global shortcut. Run with the system Python, which has
python3-dbus and python3-gi.

  serve             owns org.kde.StatusNotifierWatcher (so that Qt shows its
                    tray icon as a StatusNotifierItem) and
                    org.freedesktop.Notifications on the session bus; prints
                    one JSON line per registered item and per notification;
                    reads "click ID" lines from stdin and answers with the
                    notification's "default" action
  menu SERVICE      prints the item's menu as JSON: [{id, label, enabled}]
  click SERVICE ID  clicks a menu entry
  activate SERVICE  a left click on the item
  grab KEYS         holds a passive grab of KEYS ("ctrl+alt+j") on the X root
                    window, as another program's shortcut would; prints
                    "grabbed", then waits for stdin to close
"""
import ctypes
import ctypes.util
import json
import sys
import time

import dbus

ITEM_PATH = '/StatusNotifierItem'
MENU_IFACE = 'com.canonical.dbusmenu'


def say(record):
    print(json.dumps(record), flush=True)


WATCHER_XML = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>"""


def serve():
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    class Watcher(dbus.service.Object):
        IFACE = 'org.kde.StatusNotifierWatcher'

        def __init__(self):
            super().__init__(bus, '/StatusNotifierWatcher')
            self.items = []

        @dbus.service.method(IFACE, in_signature='s', sender_keyword='sender')
        def RegisterStatusNotifierItem(self, service, sender=None):
            # Qt passes its own well-known name; a bare path means the sender's.
            name = service if not service.startswith('/') else sender
            self.items.append(name)
            say({'event': 'item', 'service': name})
            self.StatusNotifierItemRegistered(name)

        @dbus.service.method(IFACE, in_signature='s')
        def RegisterStatusNotifierHost(self, service):
            pass

        @dbus.service.signal(IFACE, signature='s')
        def StatusNotifierItemRegistered(self, service):
            pass

        # Qt reads the property through an interface built from this description,
        # which python-dbus would write without the properties.
        @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature='s')
        def Introspect(self):
            return WATCHER_XML

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
        def Get(self, iface, prop):
            return self.GetAll(iface)[prop]

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
        def GetAll(self, iface):
            return {
                'IsStatusNotifierHostRegistered': dbus.Boolean(True),
                'ProtocolVersion': dbus.Int32(0),
                'RegisteredStatusNotifierItems': dbus.Array(self.items, signature='s'),
            }

    class Notifications(dbus.service.Object):
        IFACE = 'org.freedesktop.Notifications'

        def __init__(self):
            super().__init__(bus, '/org/freedesktop/Notifications')
            self.next_id = 0

        @dbus.service.method(IFACE, in_signature='susssasa{sv}i', out_signature='u')
        def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
            self.next_id += 1
            say({'event': 'notify', 'id': self.next_id, 'app': str(app), 'summary': str(summary),
                 'body': str(body), 'actions': [str(a) for a in actions]})
            return self.next_id

        @dbus.service.method(IFACE, out_signature='as')
        def GetCapabilities(self):
            return ['actions', 'body']

        @dbus.service.method(IFACE, out_signature='ssss')
        def GetServerInformation(self):
            return ('skiff-e2e', 'skiff', '1', '1.2')

        @dbus.service.method(IFACE, in_signature='u')
        def CloseNotification(self, nid):
            self.NotificationClosed(nid, 3)

        @dbus.service.signal(IFACE, signature='us')
        def ActionInvoked(self, nid, action):
            pass

        @dbus.service.signal(IFACE, signature='uu')
        def NotificationClosed(self, nid, reason):
            pass

    watcher = Watcher()
    notifications = Notifications()
    # The names are released when these objects go.
    names = [dbus.service.BusName('org.kde.StatusNotifierWatcher', bus),
             dbus.service.BusName('org.freedesktop.Notifications', bus)]

    def on_stdin(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == 'click':
            notifications.ActionInvoked(dbus.UInt32(int(words[1])), 'default')
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_stdin)
    say({'event': 'ready'})
    loop.run()
    del watcher, notifications, names


def menu_of(service):
    bus = dbus.SessionBus()
    item = bus.get_object(service, ITEM_PATH)
    path = item.Get('org.kde.StatusNotifierItem', 'Menu', dbus_interface=dbus.PROPERTIES_IFACE)
    return bus.get_object(service, path)


def entries(layout):
    _id, props, children = layout
    out = []
    for child in children:
        cid, cprops, grandchildren = child
        if cprops.get('type') != 'separator':
            out.append({'id': int(cid), 'label': str(cprops.get('label', '')),
                        'enabled': bool(cprops.get('enabled', True))})
        if grandchildren:
            out.extend(entries(child))
    return out


def menu(service):
    _rev, layout = menu_of(service).GetLayout(0, -1, [], dbus_interface=MENU_IFACE)
    say(entries(layout))


def click(service, entry):
    menu_of(service).Event(int(entry), 'clicked', dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())),
                           dbus_interface=MENU_IFACE)


def activate(service):
    dbus.SessionBus().get_object(service, ITEM_PATH).Activate(0, 0, dbus_interface='org.kde.StatusNotifierItem')


def grab(keys):
    x11 = ctypes.CDLL(ctypes.util.find_library('X11'))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                             ctypes.c_int, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('no X display')
    masks = {'shift': 1, 'ctrl': 4, 'alt': 8, 'super': 64}
    *mods, key = keys.lower().split('+')
    mask = sum(masks[m] for m in mods)
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(key.encode()))
    x11.XGrabKey(display, code, mask, x11.XDefaultRootWindow(display), 1, 1, 1)
    x11.XSync(display, 0)
    print('grabbed', flush=True)
    sys.stdin.read()


if __name__ == '__main__':
    command, *args = sys.argv[1:]
    {'serve': serve, 'menu': menu, 'click': click, 'activate': activate, 'grab': grab}[command](*args)
