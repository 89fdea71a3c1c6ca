// The Images section of the Settings screen: what happens to JPEG, PNG, WebP
// and HEIF pictures before they are uploaded. Each option is off until chosen; a
// number field holding no valid value keeps the stored one.
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { NumberInput } from './NumberInput';
import { Choice, Toggle } from './SettingChoice';

export function ImagesPanel() {
  const t = currentTexts().images;
  const { imageScaleDown, imageConvertWebp, imageCompress, imageConvertHeif } = appState.appSetting.value;
  return (
    <section class="panel images-panel" aria-labelledby="images-heading">
      <h2 id="images-heading">{t.title}</h2>
      <p class="links-hint">{t.note}</p>
      <Toggle id="image-strip-metadata" field="imageStripMetadata">
        {t.stripMetadata}
      </Toggle>
      <div class="images-line">
        <Toggle id="image-scale-down" field="imageScaleDown">
          {t.scaleDown}
        </Toggle>
        <NumberInput id="image-max-width" field="imageMaxWidth" max={100_000} label={t.maxWidth} disabled={!imageScaleDown} class="images-number" />
        <span aria-hidden="true">×</span>
        <NumberInput id="image-max-height" field="imageMaxHeight" max={100_000} label={t.maxHeight} disabled={!imageScaleDown} class="images-number" />
        <span>{t.pixels}</span>
      </div>
      <div class="images-line">
        <Toggle id="image-convert-webp" field="imageConvertWebp">
          {t.convertWebp}
        </Toggle>
        <label for="image-webp-quality">{t.quality}</label>
        <NumberInput id="image-webp-quality" field="imageWebpQuality" max={100} label={t.quality} disabled={!imageConvertWebp} class="images-number" />
      </div>
      <div class="images-line">
        <Toggle id="image-compress" field="imageCompress">
          {t.compress}
        </Toggle>
        <label for="image-jpeg-quality">{t.jpegQuality}</label>
        <NumberInput id="image-jpeg-quality" field="imageJpegQuality" max={100} label={t.jpegQuality} disabled={!imageCompress} class="images-number" />
        <Choice
          id="image-png-mode"
          field="imagePngMode"
          label={t.pngMode}
          disabled={!imageCompress}
          options={[
            ['lossless', t.pngLossless],
            ['palette', t.pngPalette],
          ]}
        />
      </div>
      <div class="images-line">
        <Toggle id="image-convert-heif" field="imageConvertHeif">
          {t.convertHeif}
        </Toggle>
        <Choice
          id="image-heif-format"
          field="imageHeifFormat"
          label={t.heifFormat}
          disabled={!imageConvertHeif}
          options={[
            ['jpg', 'JPEG'],
            ['webp', 'WebP'],
          ]}
        />
      </div>
    </section>
  );
}
