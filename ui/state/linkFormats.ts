// The formats a link can be copied as, which the settings record stores.
export const LINK_FORMATS = ['url', 'markdown', 'html', 'bbcode', 'custom'] as const;
export type LinkFormat = (typeof LINK_FORMATS)[number];

export const isLinkFormat = (value: unknown): value is LinkFormat => LINK_FORMATS.includes(value as LinkFormat);
