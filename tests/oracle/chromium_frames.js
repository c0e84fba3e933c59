// Decodes every GIF of window.GIF_JOBS with WebCodecs' ImageDecoder, the
// browser's own GIF decoder, and writes one line per frame into #out:
//   name \t frame \t width \t height \t duration_us \t complete \t digest \t pixels
// and one line per file: name \t file \t frameCount \t repetitionCount \t error.
// The digest is the first 16 bytes (hex) of SHA-256 over the frame as
// straight-alpha B,G,R,A bytes, rows top down, with B,G,R zeroed where A is 0
// (a canvas holds premultiplied pixels, so it cannot give those colours).
// `pixels` is that same buffer in base64 for frames of at most job.pixelLimit
// pixels, else "-".
// Each frame is read twice, through a canvas and through VideoFrame.copyTo;
// a "mismatch" line reports any frame where the two differ, which would mean
// colour management or premultiplication touched the pixels.
'use strict';

function hex(bytes) {
  return Array.from(bytes, b => b.toString(16).padStart(2, '0')).join('');
}

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

function fromBase64(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

// RGBA (canvas order) to BGRA with colour zeroed under alpha 0.
function canvasToBgra(rgba) {
  const out = new Uint8Array(rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    const a = rgba[i + 3];
    if (a !== 0) {
      out[i] = rgba[i + 2]; out[i + 1] = rgba[i + 1]; out[i + 2] = rgba[i];
    }
    out[i + 3] = a;
  }
  return out;
}

async function copyToBgra(frame) {
  const w = frame.displayWidth, h = frame.displayHeight;
  const rect = {x: 0, y: 0, width: w, height: h};
  const data = new Uint8Array(frame.allocationSize({rect}));
  const layout = await frame.copyTo(data, {rect});
  const stride = layout[0].stride;
  const out = new Uint8Array(w * h * 4);
  const swap = frame.format === 'RGBA' || frame.format === 'RGBX';
  const opaque = frame.format === 'BGRX' || frame.format === 'RGBX';
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const s = layout[0].offset + y * stride + x * 4, d = (y * w + x) * 4;
      const a = opaque ? 255 : data[s + 3];
      if (a !== 0) {
        out[d] = data[s + (swap ? 2 : 0)]; out[d + 1] = data[s + 1]; out[d + 2] = data[s + (swap ? 0 : 2)];
      }
      out[d + 3] = a;
    }
  }
  return out;
}

async function digest(bgra) {
  return hex(new Uint8Array(await crypto.subtle.digest('SHA-256', bgra)).subarray(0, 16));
}

async function decodeJob(job, lines) {
  let decoder;
  try {
    decoder = new ImageDecoder({data: fromBase64(job.data), type: 'image/gif',
                                colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    await decoder.tracks.ready;
    await decoder.completed;
  } catch (e) {
    lines.push([job.name, 'file', 0, '-', e.name].join('\t'));
    return;
  }
  const track = decoder.tracks.selectedTrack;
  lines.push([job.name, 'file', track.frameCount, track.repetitionCount, '-'].join('\t'));
  for (let i = 0; i < track.frameCount; i++) {
    let result;
    try {
      result = await decoder.decode({frameIndex: i, completeFramesOnly: false});
    } catch (e) {
      lines.push([job.name, i, 0, 0, 0, 0, 'error:' + e.name, '-'].join('\t'));
      continue;
    }
    const frame = result.image;
    const w = frame.displayWidth, h = frame.displayHeight;
    const canvas = new OffscreenCanvas(w, h);
    const context = canvas.getContext('2d', {colorSpace: 'srgb', willReadFrequently: true});
    context.drawImage(frame, 0, 0);
    const viaCanvas = canvasToBgra(context.getImageData(0, 0, w, h, {colorSpace: 'srgb'}).data);
    const viaCopy = await copyToBgra(frame);
    const canvasDigest = await digest(viaCanvas);
    if (canvasDigest !== await digest(viaCopy))
      lines.push([job.name, i, 'mismatch'].join('\t'));
    lines.push([job.name, i, w, h, frame.duration, result.complete ? 1 : 0, canvasDigest,
                w * h <= job.pixelLimit ? base64(viaCanvas) : '-'].join('\t'));
    frame.close();
  }
  decoder.close();
}

(async () => {
  const lines = [];
  for (const job of window.GIF_JOBS) await decodeJob(job, lines);
  document.getElementById('out').textContent = lines.join('\n') + '\ndone\n';
  window.framesDone = true;
})();

// --virtual-time-budget runs timers without waiting, but the decoder works on
// other threads in real time: each tick spends a little real time so the
// budget is not used up before the decodes finish.
(function keepAwake() {
  if (window.framesDone) return;
  let k = 0;  // a few milliseconds of work: clocks are virtual too
  for (let j = 0; j < 2e6; j++) k += j & 7;
  window.keepAwakeSink = k;
  setTimeout(keepAwake, 10);
})();
