// The gauge bench's browser test: Debian's Chromium, headless, driven by
// Playwright; no browser is downloaded.  scripts/browser-test.sh runs it.
const { defineConfig } = require('@playwright/test');

module.exports = defineConfig({
  testDir: __dirname,
  outputDir: process.env.GAUGEBENCH_OUTPUT || 'test-results',
  // Each case starts benches of its own, so cases run side by side.
  workers: 2,
  fullyParallel: true,
  timeout: 30000,
  globalTimeout: 240000,
  reporter: 'list',
  use: {
    browserName: 'chromium',
    headless: true,
    viewport: { width: 1640, height: 1000 },
    launchOptions: { executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] },
  },
  // The server's cases first: two of them mostly wait for idle connections
  // to time out, which costs the run nothing while the rest of the test
  // command still has work for the cores, and is all the run does at its end.
  projects: [
    { name: 'server', testMatch: /(server|panel)\.test\.js$/ },
    { name: 'page', testMatch: /\.test\.js$/, testIgnore: /(server|panel)\.test\.js$/ },
  ],
});
