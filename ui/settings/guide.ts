// The add-bucket guide, a Markdown text of the text tables, rendered by the
// core CommonMark rules only. Raw HTML is shown as text, never as markup, and
// markdown-it refuses script-capable link targets (javascript:, vbscript:,
// data: other than images, file:). Links open outside the program: the shell
// hands new-window requests to the system and refuses navigation in the view.
import MarkdownIt from 'markdown-it';

const md = new MarkdownIt('commonmark', { html: false });

md.renderer.rules.link_open = (tokens, idx, options, _env, self) => {
  const token = tokens[idx];
  token.attrSet('target', '_blank');
  token.attrSet('rel', 'noopener noreferrer');
  return self.renderToken(tokens, idx, options);
};

/** HTML of the guide, safe to put into the page as it is. */
export function renderGuide(markdown: string): string {
  return md.render(markdown);
}
