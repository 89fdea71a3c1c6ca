// An owner of the X clipboard that offers several targets at once (xclip
// serves one), for tests that need, say, text and an image on the clipboard
// together. It answers TARGETS and each target it holds; no INCR transfers,
// so keep each content well below the server's request size.
import x11 from 'x11';

const XA_ATOM = 4;

/** Takes the clipboard with `contents` (target name → Buffer); `release()` gives it up. */
export async function ownClipboard(contents) {
  const display = await new Promise((resolve, reject) => {
    const client = x11.createClient({ display: process.env.DISPLAY }, (err, d) => (err ? reject(err) : resolve(d)));
    client.on('error', reject);
  });
  const X = display.client;
  const intern = (name) => new Promise((resolve, reject) => X.InternAtom(false, name, (err, atom) => (err ? reject(err) : resolve(atom))));
  const wid = X.AllocID();
  X.CreateWindow(wid, display.screen[0].root, 0, 0, 1, 1);
  const clipboard = await intern('CLIPBOARD');
  const targets = await intern('TARGETS');
  const held = new Map();
  for (const [name, bytes] of Object.entries(contents)) held.set(await intern(name), bytes);

  X.on('event', (ev) => {
    if (ev.name !== 'SelectionRequest') return;
    // Old clients leave the property out and mean the target's name.
    let property = ev.property || ev.target;
    if (ev.target === targets) X.ChangeProperty(0, ev.requestor, property, XA_ATOM, 32, [targets, ...held.keys()]);
    else if (held.has(ev.target)) X.ChangeProperty(0, ev.requestor, property, ev.target, 8, held.get(ev.target));
    else property = 0; // refused
    X.SendEvent(ev.requestor, 0, 0, {
      name: 'SelectionNotify', seq: 0, time: ev.time, requestor: ev.requestor,
      selection: ev.selection, target: ev.target, property,
    });
  });
  X.SetSelectionOwner(wid, clipboard, 0);
  await new Promise((resolve) => X.GetSelectionOwner(clipboard, () => resolve()));
  return {
    release: () => new Promise((resolve) => X.close(resolve)),
  };
}
