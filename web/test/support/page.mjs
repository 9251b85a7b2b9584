// What the tests do on the player page, through its controls and the
// window.flicPlayer hooks.
export const inPage = {
  // Feeds a file through input#file; answers the page's state and message
  // once it has opened (or refused) it.
  async open(page, file) {
    const before = await page.evaluate(() => Number(document.body.dataset.opened ?? 0));
    const input = await page.$('input#file');
    await input.uploadFile(file);
    await page.waitForFunction((n) => Number(document.body.dataset.opened ?? 0) > n, { timeout: 20000 }, before);
    return page.evaluate(() => ({
      state: document.body.dataset.state,
      message: document.getElementById('message').textContent,
    }));
  },

  async infoPanel(page) {
    return page.$$eval('#info [data-field]', (fields) => Object.fromEntries(
      fields.filter((field) => !['file', 'frame_time', 'total'].includes(field.dataset.field))
        .map((field) => [field.dataset.field, field.textContent])));
  },

  // The geometry of the picture, the facts and the window.
  async layout(page) {
    return page.evaluate(() => {
      const box = (id) => {
        const { left, top, right, bottom, width } = document.getElementById(id).getBoundingClientRect();
        return { left, top, right, bottom, width };
      };
      return { screen: box('screen'), info: box('info'), width: window.innerWidth, height: window.innerHeight,
               scrollWidth: document.documentElement.scrollWidth };
    });
  },

  // SHA-256 of canvas#screen as RGB24, the layout flic convert writes.
  async screenHash(page) {
    return (await inPage.walkFrames(page, 1, false)).hashes[0];
  },

  // From frame 1 (or the frame shown), count frames shown by stepping,
  // each hashed as above; stops early where the page cannot step on.
  async walkFrames(page, count, fromFrame1 = true) {
    return page.evaluate(async (steps, rewind) => {
      const screen = document.getElementById('screen');
      const hash = async () => {
        const rgba = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
        const rgb = new Uint8Array((rgba.length / 4) * 3);
        for (let p = 0, q = 0; p < rgba.length; p += 4) {
          rgb[q++] = rgba[p];
          rgb[q++] = rgba[p + 1];
          rgb[q++] = rgba[p + 2];
        }
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
        return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
      };
      if (rewind) {
        flicPlayer.pause();
        await flicPlayer.goTo(1);
      }
      const hashes = [await hash()];
      for (let i = 1; i < steps; ++i) {
        if (!(await flicPlayer.step())) {
          return { hashes, message: document.getElementById('message').textContent };
        }
        hashes.push(await hash());
      }
      return { hashes, message: '' };
    }, count, fromFrame1);
  },

  // Plays from frame 1 at speed for ms, sampling at every animation frame
  // (after the player's own callback, with the same time) the time, the
  // time since play began, the steps played, the frame shown and the
  // player's clock.
  async sampleClock(page, speed, ms) {
    await page.select('#speed', String(speed));
    return page.evaluate(async (duration) => {
      flicPlayer.pause();
      await flicPlayer.goTo(1);
      const samples = [];
      const start = performance.now();
      flicPlayer.play();
      await new Promise((resolve) => {
        const sample = (now) => {
          samples.push({ now, elapsed: now - start, steps: flicPlayer.stepsPlayed, frame: flicPlayer.frame,
                         clock: flicPlayer.clock });
          if (now - start < duration) requestAnimationFrame(sample);
          else resolve();
        };
        requestAnimationFrame(sample);
      });
      flicPlayer.pause();
      return samples;
    }, ms).finally(() => page.select('#speed', '1'));
  },
};
