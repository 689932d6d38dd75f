// What the simulator side's numbers mean (page/readings.js) under Node's
// own test runner: the radio's digits as the gauges read them, and a
// needle's reading on its scale.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frequencyShown, reading, shows } from '../page/readings.js';

test('the radio shows hundreds, tens and ones, and the rest only with the extension switch', () => {
  // [kHz, extension, main word, extension word, shown, ignored]
  for (const [khz, extension, main, ext, shown, ignored] of [
    [345, false, 0x345, 0x000, 345, false],
    [1000, false, 0x000, 0x100, 0, true],
    [1234.5, false, 0x234, 0x105, 234, true],
    [1234.5, true, 0x234, 0x105, 1234.5, false],
    [199.95, true, 0x200, 0x000, 200, false],   // rounded to the tenth first
  ]) assert.deepEqual(frequencyShown(khz, extension), { main, ext, shown, ignored }, `${khz} kHz, extension ${extension}`);
});

test('a needle reads in the unit its description gives, or as a bare number', () => {
  assert.equal(reading({ unit: '°F', factor: 0.6, digits: 0 }, 500), '300 °F');
  assert.equal(reading({ unit: 'mph', factor: 1, digits: 1 }, 138.06), '138.1 mph');
  assert.equal(reading(null, 1.23456), '1.23');
});

test("a switch says what its gauge makes of it, a number its stored word", () => {
  const values = { 'var-0x83': 1, 'var-0x11': 0, 'var-0x156': 1013.25 };
  assert.equal(shows({ id: 'var-0x83', kind: 'switch', note: 'while on, it climbs' }, values), 'while on, it climbs');
  assert.equal(shows({ id: 'var-0x11', kind: 'switch', note: '' }, values), '');
  assert.equal(shows({ id: 'var-0x156', kind: 'number', token: '0x156', factor: 16 }, values), '0x156 = 16212');
  assert.equal(shows({ id: 'var-0x83', kind: 'switch', note: 'x' }, {}), '', 'nothing before the first state');
});
