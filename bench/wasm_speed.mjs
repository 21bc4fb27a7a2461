// The WebAssembly frame beside the native one: render_timing built natively
// and with emscripten (plain and SIMD128), run by turns in one run, one
// thread each, at 1920x1080 on the loud and the music frame. Prints each
// build's median milliseconds and its ratio to the native one; the checksums
// show that every build drew the same pictures.
//
//   node bench/wasm_speed.mjs [BUILD] [ROUNDS] [RENDERS]     (build, 7, 40)
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

const [build = 'build', rounds = '7', renders = '40'] = process.argv.slice(2);
if (!/^[1-9][0-9]*$/.test(rounds) || !/^[1-9][0-9]*$/.test(renders)) {
  console.error('usage: node bench/wasm_speed.mjs [BUILD] [ROUNDS] [RENDERS]');
  process.exit(2);
}
const builds = {
  native: [join(build, 'bench/render_timing')],
  plain: [process.execPath, join(build, 'wasm/bench/render_timing.js')],
  simd128: [process.execPath, join(build, 'wasm_simd128/bench/render_timing.js')],
};
for (const [name, command] of Object.entries(builds))
  if (!existsSync(command[command.length - 1])) {
    console.error(`wasm_speed: no ${command[command.length - 1]} (build with scripts/build, emscripten installed)`);
    process.exit(1);
  }

const times = {}, checksums = {};
for (const name of Object.keys(builds)) {
  times[name] = {};
  checksums[name] = {};
}
for (let round = 0; round < Number(rounds); ++round) {
  for (const [name, [program, ...args]] of Object.entries(builds)) {
    const output = execFileSync(program, [...args, renders], { encoding: 'utf8' });
    for (const line of output.trim().split('\n')) {
      const [frame, ms, checksum] = line.split(' ');
      (times[name][frame] ??= []).push(Number(ms));
      checksums[name][frame] = checksum;
    }
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};
console.log(`${rounds} rounds of ${renders} renders each, native and WebAssembly (node ${process.version}) by turns`);
console.log('frame             native ms   plain ms  /native   simd128 ms  /native   same picture');
for (const frame of Object.keys(times.native)) {
  const native = median(times.native[frame]), plain = median(times.plain[frame]), simd = median(times.simd128[frame]);
  const same = checksums.native[frame] === checksums.plain[frame] && checksums.native[frame] === checksums.simd128[frame];
  console.log(`${(frame + ' 1920x1080').padEnd(16)}${native.toFixed(3).padStart(11)}${plain.toFixed(3).padStart(11)}` +
    `${(plain / native).toFixed(2).padStart(8)}x${simd.toFixed(3).padStart(12)}${(simd / native).toFixed(2).padStart(8)}x   ${same ? 'yes' : 'NO'}`);
}
