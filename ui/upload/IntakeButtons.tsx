// The five ways into the queue: Select File, Select Folder, Select Clipboard,
// New Text and a screen capture (which goes up at once, like the tray's). Labelled buttons on the empty panel; compact icon buttons with
// tooltips in the queue's toolbar, so they stay at hand once items are queued.
import { Camera, ClipboardPaste, FilePlus, FileText, FolderPlus } from 'lucide-preact';
import type { LucideIcon } from 'lucide-preact';
import { appState } from '../state/appState';
import { currentTexts } from '../texts';
import { TextDialog } from './TextDialog';
import { uploadServices } from './services';

interface Way {
  name: string;
  icon: LucideIcon;
  label: string;
  run(): void;
}

function ways(): Way[] {
  const texts = currentTexts();
  const t = texts.fileUploader;
  const { intake, startCapture } = uploadServices();
  return [
    { name: 'file', icon: FilePlus, label: t.selectFile, run: () => void intake.selectFiles() },
    { name: 'folder', icon: FolderPlus, label: t.selectFolder, run: () => void intake.selectFolders() },
    { name: 'clipboard', icon: ClipboardPaste, label: t.selectClipboard, run: () => void intake.importClipboard() },
    {
      name: 'text',
      icon: FileText,
      label: t.selectNewText,
      run: () => appState.openModal(<TextDialog onSave={intake.addTextItem} />),
    },
    { name: 'capture', icon: Camera, label: texts.capture.intake, run: () => startCapture('region') },
  ];
}

export function IntakeButtons({ compact = false }: { compact?: boolean }) {
  if (!compact) {
    return (
      <div class="empty-buttons">
        {ways().map((way) => (
          <button key={way.name} type="button" class="button" data-intake={way.name} onClick={way.run}>
            {way.label}
          </button>
        ))}
      </div>
    );
  }
  return (
    <div class="intake-buttons" role="group">
      {ways().map(({ name, icon: Icon, label, run }) => (
        <button key={name} type="button" class="icon-button" data-intake={name} aria-label={label} title={label} onClick={run}>
          <Icon size={16} aria-hidden="true" />
        </button>
      ))}
    </div>
  );
}
