// The public URL of a bucket (a custom domain or its r2.dev address), as the
// user types it in the bucket dialog and as links are made from it.

export type PublicUrlCheck = { ok: true; value: string } | { ok: false };

const HAS_SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;

/**
 * The address links start with: "https://" when no scheme was typed, no
 * trailing "/", a path prefix kept. Refuses anything that is not an http(s)
 * URL with a host and without query, fragment or credentials. Empty means none.
 */
export function normalisePublicUrl(text: string): PublicUrlCheck {
  const typed = text.trim();
  if (typed === '') return { ok: true, value: '' };
  // The URL parser would drop an empty "?" or "#", so they are looked for in the text itself.
  if (typed.includes('?') || typed.includes('#')) return { ok: false };
  let url: URL;
  try {
    url = new URL(HAS_SCHEME.test(typed) ? typed : `https://${typed}`);
  } catch {
    return { ok: false };
  }
  if ((url.protocol !== 'https:' && url.protocol !== 'http:') || url.hostname === '') return { ok: false };
  if (url.username !== '' || url.password !== '') return { ok: false };
  return { ok: true, value: `${url.origin}${url.pathname.replace(/\/+$/, '')}` };
}
