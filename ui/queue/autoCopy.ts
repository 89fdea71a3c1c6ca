// When the last item of an Upload press ends, the links of the items that
// went up go to the clipboard in queue order (a setting, on by default).
import type { UploadPress } from '../frame/sent';
import { type LinkDeps, copyLinks } from '../links/copy';

export function copyPressLinks(press: UploadPress, deps: LinkDeps): Promise<number> {
  if (deps.state.appSetting.peek().autoCopyLinks === false) return Promise.resolve(0);
  const sources = [...press.keys]
    .filter(([id]) => press.succeeded.has(id))
    .map(([, key]) => ({ key, bucket: press.bucket, recordedUrl: '' }));
  return copyLinks(sources, deps);
}
