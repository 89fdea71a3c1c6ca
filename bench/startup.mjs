// Time from starting the executable to the first painted page, over several
// runs. Run under an X display (bench/startup.sh starts Xvfb):
//   SKIFF_BIN=build/skiff node bench/startup.mjs [runs]
import { launchSkiff } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const times = [];
for (let i = 0; i < runs; i++) {
  const started = Date.now();
  const app = await launchSkiff();
  try {
    // Navigation start and paint times are relative to the page's own time origin.
    const paintedAt = await app.page.evaluate(async () => {
      for (let n = 0; n < 100; n++) {
        const paint = performance.getEntriesByName('first-contentful-paint')[0];
        if (paint) return performance.timeOrigin + paint.startTime;
        await new Promise((r) => setTimeout(r, 50));
      }
      return null;
    });
    if (paintedAt === null) throw new Error('no first paint recorded');
    times.push(paintedAt - started);
    console.log(`run ${i + 1}: ${(paintedAt - started).toFixed(0)} ms to first painted page`);
  } finally {
    await app.close();
  }
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`median of ${runs}: ${median.toFixed(0)} ms (min ${times[0].toFixed(0)}, max ${times.at(-1).toFixed(0)})`);
