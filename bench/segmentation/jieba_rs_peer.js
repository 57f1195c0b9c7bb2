// The native word-list peer (jieba-rs through @node-rs/jieba) on one text file:
// prints its best speed in characters a second over several passes, cut(line)
// with the default arguments first and then with the HMM guessing switched on,
// one number a line. Loading its dictionary is not timed.
// usage: node jieba_rs_peer.js NODE_MODULES_DIR TEXT_FILE [SECONDS]
'use strict';
const fs = require('fs');
const path = require('path');
const [modules, file, seconds] = process.argv.slice(2);
const { Jieba } = require(path.join(modules, '@node-rs/jieba'));
const { dict } = require(path.join(modules, '@node-rs/jieba/dict'));
const jieba = Jieba.withDict(dict);
const lines = fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.length > 0);
let chars = 0;
for (const l of lines) chars += [...l].length;
const budget = Number(seconds || 3) * 1e9;
function best(hmm) {
  let top = 0;
  const start = process.hrtime.bigint();
  do {
    const t = process.hrtime.bigint();
    let n = 0;
    for (const l of lines) n += (hmm === undefined ? jieba.cut(l) : jieba.cut(l, hmm)).length;
    const took = Number(process.hrtime.bigint() - t) / 1e9;
    if (n >= 0) top = Math.max(top, chars / took);
  } while (Number(process.hrtime.bigint() - start) < budget);
  return top;
}
console.log(best(undefined));
console.log(best(true));
