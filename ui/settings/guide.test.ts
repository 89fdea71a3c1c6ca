import { type DefaultTreeAdapterTypes as T, parseFragment } from 'parse5';
import { describe, expect, it } from 'vitest';
import { R2_API_TOKENS_PAGE, R2_STORAGE_DOMAIN } from '../state/r2';
import { en, zh } from '../texts';
import { renderGuide } from './guide';

// The rendered HTML as the web view's parser would build it.
function elements(html: string): T.Element[] {
  const out: T.Element[] = [];
  const walk = (node: T.ParentNode) => {
    for (const child of node.childNodes) {
      if ('tagName' in child) {
        out.push(child);
        walk(child.tagName === 'template' ? (child as T.Template).content : child);
      }
    }
  };
  walk(parseFragment(html));
  return out;
}

const attr = (el: T.Element, name: string) => el.attrs.find((a) => a.name === name)?.value;
const text = (node: T.Node): string =>
  node.nodeName === '#text'
    ? (node as T.TextNode).value
    : 'childNodes' in node
      ? (node as T.ParentNode).childNodes.map(text).join('')
      : '';

// Where the page would go or what it would load; resolved the way the web view resolves them.
const URL_ATTRS = ['href', 'src', 'action', 'formaction', 'xlink:href', 'srcset', 'data', 'poster'];
const RUNNABLE_TAGS = ['script', 'iframe', 'object', 'embed', 'style', 'link', 'meta', 'base', 'form', 'svg', 'math'];

function runnableParts(html: string): string[] {
  const found: string[] = [];
  for (const el of elements(html)) {
    if (RUNNABLE_TAGS.includes(el.tagName)) found.push(`<${el.tagName}>`);
    for (const { name, value } of el.attrs) {
      if (/^on/i.test(name)) found.push(`${el.tagName}[${name}]`);
      if (name === 'style') found.push(`${el.tagName}[style]`);
      if (URL_ATTRS.includes(name)) {
        const scheme = new URL(value, 'skiff://app/index.html').protocol;
        if (['javascript:', 'vbscript:', 'file:'].includes(scheme) || (scheme === 'data:' && el.tagName !== 'img')) {
          found.push(`${el.tagName}[${name}=${value}]`);
        }
      }
    }
  }
  return found;
}

describe('the guide of both text tables', () => {
  it.each([
    ['en', en.addBucket.use, 'Cloudflare R2 Configuration Guide', ['Connection Setup', 'Verification and Save']],
    ['zh', zh.addBucket.use, 'Cloudflare R2 配置指南', ['连接设置', '验证与保存']],
  ])('%s: headings, numbered lists with bullets, inline code and the URL block; no link', (_l, markdown, h1, h2s) => {
    const els = elements(renderGuide(markdown));
    const tags = new Set(els.map((e) => e.tagName));
    expect([...tags].sort()).toEqual(['code', 'h1', 'h2', 'li', 'ol', 'pre', 'ul']);
    expect(els.filter((e) => e.tagName === 'h1').map(text)).toEqual([h1]);
    expect(els.filter((e) => e.tagName === 'h2').map(text)).toEqual(h2s);
    const lists = els.filter((e) => e.tagName === 'ol');
    expect(lists.map((ol) => ol.childNodes.filter((n) => n.nodeName === 'li').length)).toEqual([3, 2]);
    const nested = els.filter((e) => e.tagName === 'ul' && (e.parentNode as T.Element | null)?.parentNode === lists[0]);
    expect(nested.map((ul) => ul.childNodes.filter((n) => n.nodeName === 'li').length)).toEqual([3, 4, 2]);
    const pre = els.filter((e) => e.tagName === 'pre');
    expect(pre.map(text)).toEqual([`https://[accountId]${R2_STORAGE_DOMAIN}/[bucketName]\n`]);
    expect(els.filter((e) => e.tagName === 'code' && e.parentNode?.nodeName !== 'pre').map(text)).toEqual([
      'Bucket Name',
      'Account ID',
    ]);
    // The tokens page is named as plain text, not offered as a link.
    expect(text(parseFragment(renderGuide(markdown)))).toContain(R2_API_TOKENS_PAGE);
    expect(runnableParts(renderGuide(markdown))).toEqual([]);
  });
});

describe('whatever the Markdown holds, nothing in the result can run', () => {
  const hostile = [
    '<script>alert(1)</script>',
    '<img src=x onerror=alert(1)>',
    '<div onclick="alert(1)">x</div>',
    '<a href="javascript:alert(1)">x</a>',
    '<iframe src="https://example.com"></iframe>',
    '<svg><script>alert(1)</script></svg>',
    '<style>body{display:none}</style>',
    '<!-- a comment --><script>alert(1)</script>',
    'inline <span onmouseover=alert(1)>html</span> too',
    '[link](javascript:alert(1))',
    '[link](JaVaScRiPt:alert(1))',
    '[link](&#106;avascript:alert(1))',
    '[link](<javascript:alert(1)>)',
    '[link](<java\tscript:alert(1)>)',
    '[link](vbscript:msgbox(1))',
    '[link](data:text/html,<script>alert(1)</script>)',
    '[link](file:///etc/passwd)',
    '[ref]\n\n[ref]: javascript:alert(1)',
    '<javascript:alert(1)>',
    '![img](javascript:alert(1))',
    '![img](x" onerror="alert(1))',
    '[x](https://example.com "title\\" onclick=\\"alert(1)")',
    '```html\n<script>alert(1)</script>\n```',
    '`<img src=x onerror=alert(1)>`',
    '    <script>alert(1)</script>',
  ];

  it.each(hostile)('%j', (markdown) => {
    expect(runnableParts(renderGuide(markdown))).toEqual([]);
  });

  it('raw HTML shows as text', () => {
    const html = renderGuide('<b onclick="x()">bold</b>');
    expect(elements(html).map((e) => e.tagName)).toEqual(['p']);
    expect(text(parseFragment(html))).toBe('<b onclick="x()">bold</b>\n');
  });

  it.each([
    ['[docs](https://developers.cloudflare.com/r2/)', 'https://developers.cloudflare.com/r2/'],
    ['<https://dash.cloudflare.com/>', 'https://dash.cloudflare.com/'],
    ['[mail](mailto:help@example.com)', 'mailto:help@example.com'],
  ])('the link of %j opens outside the program', (markdown, href) => {
    const links = elements(renderGuide(markdown)).filter((e) => e.tagName === 'a');
    expect(links.map((a) => [attr(a, 'href'), attr(a, 'target'), attr(a, 'rel')])).toEqual([
      [href, '_blank', 'noopener noreferrer'],
    ]);
  });

  it('core rules only: no tables, strikethrough or bare-address links', () => {
    const html = renderGuide('| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~ and https://example.com');
    expect(elements(html).map((e) => e.tagName)).toEqual(['p', 'p']);
  });
});
