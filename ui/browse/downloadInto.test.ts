import { describe, expect, it } from 'vitest';
import { createDownloads } from '../downloads/downloads';
import { textsFor } from '../texts';
import { engineText } from '../texts/engineTexts';
import type { DownloadPlace } from './commands';
import { type ReplaceAnswer, type ReplaceQuestion, downloadInto } from './downloadInto';

const TAKEN_MEANWHILE = 'a file of that name is already in the folder';

/** The program around downloadInto: files already on disk, the answers a user gives, what the engine is asked. */
function setup(onDisk: readonly string[], answers: ReplaceAnswer[] = [], failing: Record<string, string> = {}) {
  const downloads = createDownloads();
  const held = new Set(onDisk);
  const looked: string[] = [];
  const questions: ReplaceQuestion[] = [];
  const calls: Array<[string, string, DownloadPlace]> = [];
  const announced: Array<[number, number]> = [];
  const deps = {
    existing: async (paths: string[]) => {
      looked.push(...paths);
      return new Set(paths.filter((path) => held.has(path)));
    },
    ask: async (question: ReplaceQuestion) => {
      questions.push(question);
      return answers.shift() ?? { choice: 'skip' as const, forOthers: false };
    },
    downloads,
    download: async (key: string, path: string, _id: string, place: DownloadPlace) => {
      calls.push([key, path, place]);
      if (failing[key]) throw failing[key];
    },
    announce: (started: number, refused: number) => announced.push([started, refused]),
  };
  const rows = () => [...downloads.rows.value.values()].map(({ key, state, message, refused }) => ({ key, state, message, refused: refused ?? false }));
  return { deps, looked, questions, calls, announced, rows };
}

describe('a download into a chosen folder', () => {
  it('refuses by name each key that names no file inside the folder, asks nothing of the engine for it, and downloads the rest inside it', async () => {
    const { deps, looked, questions, calls, announced, rows } = setup([]);
    const escape = 'dl/../../../../../../../../home/me/escape.txt';
    await downloadInto([escape, 'dl/ok.txt', 'dl/sub/inner.txt', 'dl/./x.txt'], 'dl/', '/home/me/chosen', '/', deps);
    const inside = { inside: '/home/me/chosen', replace: false };
    expect(calls).toEqual([
      ['dl/ok.txt', '/home/me/chosen/ok.txt', inside],
      ['dl/sub/inner.txt', '/home/me/chosen/sub/inner.txt', inside],
    ]);
    expect(looked).toEqual(['/home/me/chosen/ok.txt', '/home/me/chosen/sub/inner.txt']);
    expect(questions).toEqual([]);
    expect(announced).toEqual([[2, 2]]);
    expect(rows().filter((row) => row.refused)).toEqual([
      { key: escape, state: 'error', message: '', refused: true },
      { key: 'dl/./x.txt', state: 'error', message: '', refused: true },
    ]);
  });

  it('asks about each file already there and does what the answer says; only Replace replaces', async () => {
    const onDisk = ['/c/a.txt', '/c/a (2).txt', '/c/s/b.txt', '/c/c.txt'];
    const answers: ReplaceAnswer[] = [
      { choice: 'keep', forOthers: false },
      { choice: 'replace', forOthers: false },
      { choice: 'skip', forOthers: false },
    ];
    const { deps, questions, calls, rows } = setup(onDisk, answers, { 'p/new.txt': TAKEN_MEANWHILE });
    await downloadInto(['p/a.txt', 'p/s/b.txt', 'p/c.txt', 'p/new.txt'], 'p/', '/c', '/', deps);
    expect(questions).toEqual([
      { name: 'a.txt', example: 'a (2).txt', others: 2 },
      { name: 's/b.txt', example: 's/b (2).txt', others: 1 },
      { name: 'c.txt', example: 'c (2).txt', others: 0 },
    ]);
    expect(calls).toEqual([
      ['p/a.txt', '/c/a (3).txt', { inside: '/c', replace: false }],
      ['p/s/b.txt', '/c/s/b.txt', { inside: '/c', replace: true }],
      ['p/new.txt', '/c/new.txt', { inside: '/c', replace: false }],
    ]);
    // A file that came while new.txt was fetched is kept, and its row says so.
    const failed = rows().find((row) => row.key === 'p/new.txt')!;
    expect(failed).toMatchObject({ state: 'error', message: TAKEN_MEANWHILE });
    expect(engineText(textsFor('zh'), failed.message)).toBe('文件夹中已有同名文件');
  });

  it('gives an answer for the others to every file in question after it', async () => {
    const onDisk = ['/c/1.txt', '/c/2.txt', '/c/3.txt', '/c/4.txt'];
    const answers: ReplaceAnswer[] = [
      { choice: 'skip', forOthers: false },
      { choice: 'keep', forOthers: true },
    ];
    const { deps, questions, calls } = setup(onDisk, answers);
    await downloadInto(['1.txt', '2.txt', '3.txt', '4.txt'], '', '/c', '/', deps);
    expect(questions.map((question) => question.others)).toEqual([3, 2]);
    expect(calls.map(([, path, place]) => [path, place.replace])).toEqual([
      ['/c/2 (2).txt', false],
      ['/c/3 (2).txt', false],
      ['/c/4 (2).txt', false],
    ]);
  });
});
