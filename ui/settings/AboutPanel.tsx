// The About section at the end of the Settings screen: Skiff's version and
// license, and the third-party components with theirs. All of it is fixed at
// build time from CMakeLists.txt and resources/third_party.tsv.
import about from 'virtual:skiff-about';
import { currentTexts } from '../texts';

export function AboutPanel() {
  const a = currentTexts().about;
  const kindText = (kind: string) => (a.kinds as Record<string, string>)[kind] ?? kind;
  return (
    <section class="panel about-panel" aria-labelledby="about-heading">
      <h2 id="about-heading">{a.title}</h2>
      <dl class="about-facts">
        <dt>{a.version}</dt>
        <dd class="about-version">{about.version}</dd>
        <dt>{a.license}</dt>
        <dd class="about-license">{about.license}</dd>
      </dl>
      <p class="about-note">{a.licenseNote}</p>
      <details class="about-components">
        <summary>{a.components.replace('{count}', String(about.components.length))}</summary>
        <table>
          <thead>
            <tr>
              <th>{a.name}</th>
              <th>{a.kind}</th>
              <th>{a.license}</th>
            </tr>
          </thead>
          <tbody>
            {about.components.map((c) => (
              <tr key={`${c.kind}:${c.name}`} class="about-component">
                <td>{c.name}</td>
                <td>{kindText(c.kind)}</td>
                <td>{c.license}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </details>
    </section>
  );
}
