// The Watermark section of the Settings screen: a text or a PNG picture drawn
// over pictures before they are compressed, with a live preview that the
// shell draws on a sample picture by the same code as the pictures sent.
import { useEffect, useState } from 'preact/hooks';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { watermarkOf } from '../pictures/imagePrep';
import { openDialog } from '../bridge/shellObjects';
import { images } from '../pictures/native';
import { NumberInput } from './NumberInput';
import { Choice } from './SettingChoice';
import { SettingRow } from './SettingRow';

// The preview is drawn again once the typing pauses.
const PREVIEW_DELAY_MS = 250;

function usePreview() {
  const watermark = watermarkOf(appState.appSetting.value);
  const key = JSON.stringify(watermark);
  const [preview, setPreview] = useState<{ url: string; error: string }>({ url: '', error: '' });
  useEffect(() => {
    if (!watermark) return setPreview({ url: '', error: '' });
    let current = true;
    const timer = setTimeout(() => {
      images.preview(watermark).then(
        (url) => current && setPreview({ url, error: '' }),
        (err: unknown) => current && setPreview({ url: '', error: err instanceof Error ? err.message : String(err) }),
      );
    }, PREVIEW_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [key]);
  return preview;
}

export function WatermarkPanel() {
  const t = currentTexts().watermark;
  const setting = appState.appSetting.value;
  const kind = setting.watermarkKind;
  const preview = usePreview();
  const choosePicture = async () => {
    const chosen = await openDialog({ directory: false });
    if (chosen?.[0]) appState.updateSettings({ watermarkPicture: chosen[0] });
  };
  return (
    <section class="panel images-panel watermark-panel" aria-labelledby="watermark-heading">
      <h2 id="watermark-heading">{t.title}</h2>
      <p class="links-hint">{t.note}</p>
      <SettingRow class="images-line">
        <Choice
          id="watermark-kind"
          field="watermarkKind"
          label={t.kind}
          labelShown
          options={[
            ['off', t.off],
            ['text', t.text],
            ['picture', t.picture],
          ]}
        />
      </SettingRow>
      {kind === 'text' && (
        <SettingRow class="images-line">
          <input
            id="watermark-text"
            class="field watermark-text"
            value={setting.watermarkText}
            placeholder={t.textPlaceholder}
            aria-label={t.text}
            onInput={(e) => appState.updateSettings({ watermarkText: e.currentTarget.value })}
          />
          <NumberInput id="watermark-font-size" field="watermarkFontSize" max={2000} label={t.fontSize} labelShown class="images-number" />
          <label for="watermark-colour">{t.colour}</label>
          <input
            id="watermark-colour"
            type="color"
            value={setting.watermarkColour}
            onInput={(e) => appState.updateSettings({ watermarkColour: e.currentTarget.value })}
          />
        </SettingRow>
      )}
      {kind === 'picture' && (
        <SettingRow class="images-line">
          <span class="watermark-file">{setting.watermarkPicture || t.noPicture}</span>
          <button type="button" class="button" id="watermark-choose" onClick={() => void choosePicture()}>
            {t.choose}
          </button>
          <NumberInput id="watermark-share" field="watermarkShare" max={100} label={t.share} labelShown class="images-number" />
        </SettingRow>
      )}
      {kind !== 'off' && (
        <>
          <SettingRow class="images-line">
            <NumberInput id="watermark-opacity" field="watermarkOpacity" min={0} max={100} label={t.opacity} labelShown class="images-number" />
            <Choice
              id="watermark-place"
              field="watermarkPlace"
              label={t.place}
              labelShown
              options={[
                ['top-left', t.topLeft],
                ['top-right', t.topRight],
                ['bottom-left', t.bottomLeft],
                ['bottom-right', t.bottomRight],
                ['centre', t.centre],
              ]}
            />
            <NumberInput id="watermark-margin" field="watermarkMargin" min={0} max={10_000} label={t.margin} labelShown class="images-number" />
          </SettingRow>
          <SettingRow class="images-line">
            <NumberInput id="watermark-min-size" field="watermarkMinSize" min={0} max={100_000} label={t.minSize} labelShown class="images-number" />
            <span>{t.pixels}</span>
          </SettingRow>
          {preview.url && <img class="watermark-preview" src={preview.url} alt={t.preview} />}
          {preview.error && (
            <p class="watermark-error" role="alert">
              {preview.error}
            </p>
          )}
        </>
      )}
    </section>
  );
}
