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
});
