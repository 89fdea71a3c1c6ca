// The manual proxy as Settings take it: http://host:port, the host a name, an
// IPv4 address or an IPv6 address in brackets. The engine refuses anything
// else the same way, so a refused address is never stored.

export type ProxyParse = { ok: true; value: string } | { ok: false };

const FORM = /^http:\/\/(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+):(\d{1,5})\/?$/i;

/** The address in its stored form (lower-case scheme and host, no trailing "/"), or a refusal. */
export function parseProxyUrl(text: string): ProxyParse {
  const match = FORM.exec(text.trim());
  if (!match) return { ok: false };
  const port = Number(match[2]);
  if (port < 1 || port > 65535) return { ok: false };
  let host: string;
  try {
    // The URL parser checks the IPv6 address and writes the host in its normal form.
    host = new URL(`http://${match[1]}:1/`).hostname;
  } catch {
    return { ok: false };
  }
  if (host === '' || host.startsWith('.') || host.endsWith('.')) return { ok: false };
  return { ok: true, value: `http://${host}:${port}` };
}
