#!/usr/bin/python3
"""Measures OZO beside OpenCV, scipy, scikit-image, numpy and PIL on the same pixels (run through
scripts/compare.sh). Writes the inputs once, then over the rounds runs each operation in OZO (the
Compare/ benchmarks of ozo_bench, wall time) and in its peer, one after the other; prints the table
with the median of the per-round ratios and writes it as CSV and as a PNG bar chart."""
import argparse
import atexit
import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

SIDE = 4096
CROP = 512  # scipy's median filters run on a crop; rates are per pixel
SLOW_CROP = 1024  # as do scikit-image's reconstruction and watershed
SMALL = 1024  # the small image of label8_small
# OZO's pixels a call where they are not SIDE x SIDE.
OZO_SIDE = {'label8_small': SMALL}


def load():
    return os.getloadavg()


# ----- inputs -------------------------------------------------------------------------------------

INPUTS_VERSION = 1


def make_inputs(folder):
    """The inputs as arrays, written as raw files (RGB as three planes) unless the folder already
    holds this version of them."""
    manifest = os.path.join(folder, 'manifest.json')
    if os.path.exists(manifest):
        with open(manifest) as f:
            m = json.load(f)
        if m.get('version') == INPUTS_VERSION:
            return {name: np.fromfile(os.path.join(folder, name + '.raw'), dtype=np.dtype(dt)).reshape(shape)
                    for name, (shape, dt) in m['images'].items()}
    import cv2
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(43)
    y, x = np.mgrid[0:SIDE, 0:SIDE].astype(np.float64)
    field = np.clip(0.5 + 0.25 * np.sin(x * 0.01) + 0.2 * np.cos(y * 0.013)
                    + 0.02 * rng.standard_normal((SIDE, SIDE)), 0.0, 1.0)
    uniform = rng.random((SIDE, SIDE))
    blur = cv2.blur(uniform, (5, 5), borderType=cv2.BORDER_REFLECT)
    blur_u8 = np.rint(np.clip((blur - 0.3) / 0.4, 0, 1) * 255).astype(np.uint8)
    smooth = cv2.blur(rng.random((SIDE, SIDE)).astype(np.float32), (9, 9)) > 0.5
    pick = rng.random((SIDE, SIDE))
    bright = rng.random((SIDE, SIDE)) < 0.5
    bimodal = np.clip(np.where(bright, 0.7, 0.3) + 0.06 * rng.standard_normal((SIDE, SIDE)), 0, 1)
    ramp = ((x + y) / 16).astype(np.int64)
    photo = np.stack([(ramp + p * 40 + rng.integers(0, 8, (SIDE, SIDE))) % 256 for p in range(3)]).astype(np.uint8)
    images = {
        'mask50': (pick < 0.5).astype(np.uint8),
        'mask5': (pick < 0.05).astype(np.uint8),
        'smooth_mask': smooth.astype(np.uint8),
        'noise_u8': rng.integers(0, 256, (SIDE, SIDE), dtype=np.uint8),
        'noise_u8_half': rng.integers(0, 256, (SIDE // 2, SIDE // 2), dtype=np.uint8),
        'noise_u16': rng.integers(0, 65536, (SIDE, SIDE), dtype=np.uint16),
        'field_u8': np.rint(field * 255).astype(np.uint8),
        'field_u16': np.rint(field * 4095).astype(np.uint16),
        'field_f32': field.astype(np.float32),
        'bimodal_u8': np.rint(bimodal * 255).astype(np.uint8),
        'bimodal_u16': np.rint(bimodal * 65535).astype(np.uint16),
        'blur_u8': blur_u8,
        'marker_u8': np.maximum(blur_u8.astype(np.int16) - 51, 0).astype(np.uint8),
        'bayer_u16': rng.integers(0, 4096, (SIDE, SIDE), dtype=np.uint16),
        'photo_rgb': photo,  # three planes, as OZO keeps RGB
    }
    for name, a in images.items():
        np.ascontiguousarray(a).tofile(os.path.join(folder, name + '.raw'))
    with open(manifest, 'w') as f:
        json.dump({'version': INPUTS_VERSION,
                   'images': {n: [list(a.shape), a.dtype.str] for n, a in images.items()}}, f)
    return images


# ----- peers --------------------------------------------------------------------------------------

def peers(images, scratch):
    """name -> (pixels a call, description, function of the thread count giving a callable)."""
    import cv2
    import scipy.fft
    import scipy.ndimage
    import skimage.morphology
    import skimage.segmentation
    from PIL import Image

    full = SIDE * SIDE
    rgb = np.ascontiguousarray(np.moveaxis(images['photo_rgb'], 0, -1))
    bgr = np.ascontiguousarray(rgb[:, :, ::-1])
    f64 = images['field_f32'].astype(np.float64)
    spectrum = scipy.fft.rfft2(f64)
    square15 = cv2.getStructuringElement(cv2.MORPH_RECT, (15, 15))
    disc15 = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (15, 15))
    box = lambda k: np.full((k, k), 1.0 / (k * k), np.float32)
    path = lambda ext: os.path.join(scratch, 'peer' + ext)

    def better(a, b):  # the faster of two peers: a call of each, keep the faster
        def pick():
            t = [timed_once(a), timed_once(b)]
            return a if t[0] <= t[1] else b
        chosen = []

        def run():
            if not chosen:
                chosen.append(pick())
            chosen[0]()
        return run

    def write_then(ext, read):
        cv2.imwrite(path(ext), bgr)
        return read

    def sobel(a):
        gx = cv2.Sobel(a, cv2.CV_32F, 1, 0)
        gy = cv2.Sobel(a, cv2.CV_32F, 0, 1)
        return cv2.magnitude(gx, gy)

    m50, m5, ms = images['mask50'], images['mask5'], images['smooth_mask']
    crop16 = images['field_u16'][:CROP, :CROP].copy()
    cropf = images['field_f32'][:CROP, :CROP].copy()
    blur_crop = images['blur_u8'][:SLOW_CROP, :SLOW_CROP].copy()
    marker_crop = images['marker_u8'][:SLOW_CROP, :SLOW_CROP].copy()
    fixed = lambda f: (lambda n: f)
    # OpenCV on n threads, into an output it keeps, as OZO's benchmark keeps its destination.
    half_u8 = np.empty((SIDE // 2, SIDE // 2), np.uint8)

    def cv2_threads(n, f):
        cv2.setNumThreads(n)
        return f
    p = {
        'label8_smooth': (full, 'cv2.connectedComponents', fixed(lambda: cv2.connectedComponents(ms, connectivity=8, ltype=cv2.CV_32S))),
        'label8_noise50': (full, 'cv2.connectedComponents', fixed(lambda: cv2.connectedComponents(m50, connectivity=8, ltype=cv2.CV_32S))),
        'label4_noise50': (full, 'cv2.connectedComponents', fixed(lambda: cv2.connectedComponents(m50, connectivity=4, ltype=cv2.CV_32S))),
        'label_measure_noise5': (full, 'cv2.connectedComponentsWithStats', fixed(lambda: cv2.connectedComponentsWithStats(m5, connectivity=8, ltype=cv2.CV_32S))),
        'hist_u8': (full, 'cv2.calcHist', fixed(lambda: cv2.calcHist([images['noise_u8']], [0], None, [256], [0, 256]))),
        'hist_u16': (full, 'cv2.calcHist', fixed(lambda: cv2.calcHist([images['noise_u16']], [0], None, [65536], [0, 65536]))),
        'equalise_u8': (full, 'cv2.equalizeHist', fixed(lambda: cv2.equalizeHist(images['field_u8']))),
        'otsu_u8': (full, 'cv2.threshold OTSU', fixed(lambda: cv2.threshold(images['bimodal_u8'], 0, 255, cv2.THRESH_BINARY | cv2.THRESH_OTSU))),
        'otsu_u16': (full, 'cv2.threshold OTSU', fixed(lambda: cv2.threshold(images['bimodal_u16'], 0, 65535, cv2.THRESH_BINARY | cv2.THRESH_OTSU))),
        'median_u16_k15': (CROP * CROP, 'scipy median_filter (crop)', fixed(lambda: scipy.ndimage.median_filter(crop16, size=15))),
        'median_f32_k15': (CROP * CROP, 'scipy median_filter (crop)', fixed(lambda: scipy.ndimage.median_filter(cropf, size=15))),
        'dilate_square15_u8': (full, 'cv2.dilate', fixed(lambda: cv2.dilate(images['noise_u8'], square15))),
        'dilate_disc15_u8': (full, 'cv2.dilate', fixed(lambda: cv2.dilate(images['noise_u8'], disc15))),
        'chamfer': (full, 'cv2.distanceTransform L2/3', fixed(lambda: cv2.distanceTransform(m50, cv2.DIST_L2, 3))),
        'reconstruct_u8': (SLOW_CROP ** 2, 'skimage reconstruction (crop)', fixed(lambda: skimage.morphology.reconstruction(marker_crop, blur_crop, method='dilation'))),
        'watershed_u8': (SLOW_CROP ** 2, 'skimage watershed (crop)', fixed(lambda: skimage.segmentation.watershed(blur_crop))),
        'convolve5_f32': (full, 'cv2.filter2D', fixed(lambda: cv2.filter2D(images['field_f32'], -1, box(5)))),
        'convolve15_f32': (full, 'cv2.filter2D', fixed(lambda: cv2.filter2D(images['field_f32'], -1, box(15)))),
        'sobel_f32': (full, 'cv2.Sobel x, y + magnitude', fixed(lambda: sobel(images['field_f32']))),
        'binomial5_u8': (full, 'cv2.GaussianBlur 5x5', fixed(lambda: cv2.GaussianBlur(images['field_u8'], (5, 5), 0))),
        'halve_u8': (full, 'cv2.resize INTER_AREA (as many threads)', lambda n: cv2_threads(n, lambda: cv2.resize(images['noise_u8'], (SIDE // 2, SIDE // 2), dst=half_u8, interpolation=cv2.INTER_AREA))),
        'halve_f32': (full, 'cv2.resize INTER_AREA', fixed(lambda: cv2.resize(images['field_f32'], (SIDE // 2, SIDE // 2), interpolation=cv2.INTER_AREA))),
        'double_u8': (full, 'cv2.resize INTER_LINEAR', fixed(lambda: cv2.resize(images['noise_u8_half'], (SIDE, SIDE), interpolation=cv2.INTER_LINEAR))),
        'rotate_u8': (full, 'cv2.rotate', fixed(lambda: cv2.rotate(images['noise_u8'], cv2.ROTATE_90_COUNTERCLOCKWISE))),
        'fft_forward_f32': (full, 'scipy.fft.rfft2 (double)', lambda n: (lambda: scipy.fft.rfft2(f64, workers=n))),
        'fft_inverse_f32': (full, 'scipy.fft.irfft2 (double)', lambda n: (lambda: scipy.fft.irfft2(spectrum, s=(SIDE, SIDE), workers=n))),
        'convert_u8_u16': (full, 'numpy astype', fixed(lambda: images['noise_u8'].astype(np.uint16))),
        'convert_u16_f32': (full, 'numpy astype', fixed(lambda: images['field_u16'].astype(np.float32))),
        'convert_f32_u8': (full, 'numpy astype', fixed(lambda: images['field_f32'].astype(np.uint8))),
        'copy_2': (full, 'numpy copy', fixed(lambda: images['noise_u16'].copy())),
        'copy_4': (full, 'numpy copy', fixed(lambda: images['field_f32'].copy())),
        'demosaic_u16': (full, 'cv2.cvtColor Bayer (3 planes)', fixed(lambda: cv2.cvtColor(images['bayer_u16'], cv2.COLOR_BayerBG2BGR))),
        'bmp_write_rgb': (full, 'better of PIL, cv2', fixed(better(lambda: Image.fromarray(rgb).save(path('.bmp')),
                                                                 lambda: cv2.imwrite(path('.bmp'), bgr)))),
        'bmp_read_rgb': (full, 'better of PIL, cv2', fixed(write_then('.bmp', better(lambda: np.asarray(Image.open(path('.bmp'))),
                                                                                 lambda: cv2.imread(path('.bmp')))))),
        'jpeg_write_rgb': (full, 'better of PIL, cv2 (q 75)', fixed(better(lambda: Image.fromarray(rgb).save(path('.jpg'), quality=75),
                                                                         lambda: cv2.imwrite(path('.jpg'), bgr, [cv2.IMWRITE_JPEG_QUALITY, 75])))),
        'jpeg_read_rgb': (full, 'better of PIL, cv2', fixed(write_then('.jpg', better(lambda: np.asarray(Image.open(path('.jpg'))),
                                                                                 lambda: cv2.imread(path('.jpg')))))),
        'tiff_write_rgb': (full, 'better of PIL, cv2', fixed(better(lambda: Image.fromarray(rgb).save(path('.tif')),
                                                                  lambda: cv2.imwrite(path('.tif'), bgr, [cv2.IMWRITE_TIFF_COMPRESSION, 1])))),
        'tiff_read_rgb': (full, 'better of PIL, cv2', fixed(write_then('.tif', better(lambda: np.asarray(Image.open(path('.tif'))),
                                                                                 lambda: cv2.imread(path('.tif')))))),
    }
    for k in (3, 5, 15, 31):
        p['median_u8_k%d' % k] = (full, 'cv2.medianBlur', fixed(lambda k=k: cv2.medianBlur(images['field_u8'], k)))
    p.update(goal_peers(images, fixed))
    return p


def goal_peers(images, fixed):
    """The operations of the goals on growth, flatness, work planes and small images. A peer of None
    has no counterpart: only OZO runs, for its goal."""
    import cv2
    import scipy.ndimage
    import skimage.segmentation

    full = SIDE * SIDE

    def disc_variance(r):
        k = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * r + 1, 2 * r + 1)).astype(np.float32)
        k /= k.sum()
        a = images['field_f32']
        return lambda: cv2.filter2D(a * a, -1, k) - cv2.filter2D(a, -1, k) ** 2

    def separable_median(a, k):
        crop = a[:SLOW_CROP, :SLOW_CROP].copy()
        return lambda: scipy.ndimage.median_filter(scipy.ndimage.median_filter(crop, size=(1, k)), size=(k, 1))

    def colour_unique():
        r, w = images['noise_u8'], images['noise_u16']
        g, b = (w & 0xff).astype(np.uint8), (w >> 8).astype(np.uint8)

        def run():
            packed = r.astype(np.uint32) | (g.astype(np.uint32) << 8) | (b.astype(np.uint32) << 16)
            return np.unique(packed, return_counts=True)
        return run

    blur16 = images['blur_u8'][:SLOW_CROP, :SLOW_CROP].astype(np.uint16) * 257
    small = images['mask50'][:SMALL, :SMALL].copy()
    p = {
        'variance_f32_r20': (full, 'cv2.filter2D disc on x and x*x', fixed(disc_variance(20))),
        'variance_f32_r40': (full, 'cv2.filter2D disc on x and x*x', fixed(disc_variance(40))),
        'watershed_u16': (SLOW_CROP ** 2, 'skimage watershed (crop)', fixed(lambda: skimage.segmentation.watershed(blur16))),
        'colour_hist_rgb': (full, 'np.unique of packed colours', fixed(colour_unique())),
        'label8_small': (SMALL ** 2, 'cv2.connectedComponents', fixed(lambda: cv2.connectedComponents(small, connectivity=8, ltype=cv2.CV_32S))),
    }
    for t in ('u16', 'f32'):
        for k in (3, 15):
            p['median_sep_%s_k%d' % (t, k)] = (SLOW_CROP ** 2, 'scipy median_filter rows then columns (crop)',
                                               fixed(separable_median(images['field_' + t], k)))
    for name in ('fill_interpolate_u8', 'fill_tangent_u8', 'fill_neighbours_u8', 'fill_bright_u8', 'multi_sis_u8'):
        p[name] = (full, 'none (page faults a call)', None)
    # Controls for --busy: plain parallel loops through the pool, the best share of the quiet speed an
    # operation can keep beside busy processes (bench/platform/parallel_bench.cpp).
    p['control_compute'] = (full, 'none (control: compute-bound loop)', None)
    p['control_memory'] = (full, 'none (control: memory-bound loop)', None)
    return p


# Peers timed on as many threads as OZO (1 and all), not only as they run by default.
PER_THREAD = {'halve_u8'}


def timed_once(f):
    t = time.perf_counter()
    f()
    return time.perf_counter() - t


def time_peer(f, min_time):
    """Seconds a call: one warm-up call, then calls until min_time has passed (at least one)."""
    first = timed_once(f)
    if first > 2 * min_time:
        return timed_once(f) if first < 5 else first
    total, calls = 0.0, 0
    while total < min_time or calls < 3:
        total += timed_once(f)
        calls += 1
    return total / calls


# ----- goals --------------------------------------------------------------------------------------
# (operation, 'all' or 1) -> (kind, value): 'peer' is OZO / peer; 'scale' is OZO on all threads / OZO
# on one; 'copy_N' is the conversion / a parallel copy of N bytes a pixel (the bandwidth bound).
GOALS = {
    ('label8_smooth', 'all'): ('peer', 1.5), ('label8_noise50', 'all'): ('peer', 1.5),
    ('label_measure_noise5', 'all'): ('peer', 1.0),
    ('equalise_u8', 'all'): ('peer', 1.0), ('otsu_u8', 'all'): ('peer', 1.0), ('otsu_u16', 'all'): ('peer', 1.0),
    ('median_u8_k3', 'all'): ('peer', 1.0), ('median_u8_k5', 'all'): ('peer', 1.0),
    ('median_u8_k15', 'all'): ('peer', 1.0),
    ('dilate_square15_u8', 'all'): ('peer', 1.0), ('dilate_disc15_u8', 'all'): ('peer', 1.0),
    ('chamfer', 'all'): ('peer', 1.0), ('watershed_u8', 1): ('peer', 1.5),
    ('convolve5_f32', 'all'): ('peer', 1.0), ('convolve15_f32', 'all'): ('peer', 1.0),
    ('halve_u8', 'all'): ('peer', 1.0),
    ('fft_forward_f32', 1): ('peer', 1.0), ('fft_forward_f32', 'all'): ('peer', 1.0),
    ('convert_u8_u16', 'all'): ('copy_2', 1 / 1.5), ('convert_u16_f32', 'all'): ('copy_4', 1 / 1.5),
    ('convert_f32_u8', 'all'): ('copy_4', 1 / 1.5),
    ('demosaic_u16', 'all'): ('peer', 1.0), ('binomial5_u8', 'all'): ('peer', 1.0),
    ('double_u8', 'all'): ('peer', 1.0), ('halve_f32', 'all'): ('peer', 1.0),
    # On one thread beside peers that use every core.
    ('double_u8', 1): ('peer', 0.5), ('halve_f32', 1): ('peer', 0.5), ('convert_f32_u8', 1): ('peer', 1.0),
    ('bmp_write_rgb', 'all'): ('peer', 1.0), ('jpeg_write_rgb', 'all'): ('peer', 1.0),
}
# A kind naming another operation: OZO's speed here / OZO's speed there, on as many threads (the cost
# of r 40 at most about twice that of r 20; the median at k 15 within 1.3x of k 3). 'faults': page
# faults a call at most (work planes from reused blocks). 'scale' 1.0 on the small image: all threads
# cost no more than one (run it with --busy).
for n in (1, 'all'):
    GOALS[('variance_f32_r40', n)] = ('variance_f32_r20', 1 / 2.2)
    for t in ('u16', 'f32'):
        GOALS[('median_sep_%s_k15' % t, n)] = ('median_sep_%s_k3' % t, 1 / 1.3)
GOALS.update({
    ('watershed_u16', 1): ('peer', 1.5), ('colour_hist_rgb', 'all'): ('peer', 1.0),
    ('label8_small', 'all'): ('scale', 1.0),
})
for name in ('fill_interpolate_u8', 'fill_tangent_u8', 'fill_neighbours_u8', 'fill_bright_u8', 'multi_sis_u8'):
    GOALS[(name, 1)] = GOALS[(name, 'all')] = ('faults', 16)
# With --busy: an operation on all threads keeps at least this share of its speed on the quiet
# machine, both taken in the same round (with one busy process on eight cores, the one core's share).
BUSY_KEEPS = 7 / 8


# The vector level each bench reported running at (OZO_SIMD, passed on from the environment, caps it).
LEVELS = {}


def run_ozo(bench, op, inputs, threads, min_time, counters=None, optional=False):
    """Seconds a call by thread count. optional: a bench that lacks the operation (an older --before
    build) gives none instead of failing."""
    env = dict(os.environ, OZO_COMPARE_INPUTS=inputs, OZO_COMPARE_THREADS=str(threads))
    out = subprocess.run([bench, '--benchmark_filter=^Compare/%s/' % op, '--benchmark_format=json',
                          '--benchmark_min_time=%g' % min_time], env=env, capture_output=True, text=True)
    if out.returncode != 0:
        sys.stderr.write(out.stderr)
        raise SystemExit('ozo_bench failed on ' + op)
    if optional and not out.stdout.strip():
        return {}
    seconds = {}
    report = json.loads(out.stdout)
    LEVELS[bench] = report.get('context', {}).get('simd_level', 'unknown')
    for b in report['benchmarks']:
        if b.get('error_occurred'):
            raise SystemExit('%s: %s' % (b['name'], b.get('error_message')))
        n = int(b['name'].split('threads:')[1].split('/')[0])
        scale = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}[b['time_unit']]
        seconds[n] = b['real_time'] * scale
        if counters is not None and 'faults' in b:
            counters.setdefault((op, n), []).append(b['faults'])
    return seconds


def ms(seconds):
    return '-' if seconds is None else '%.2f ms' % (seconds * 1e3)


def opt(form, value, missing='-'):
    return missing if value is None else form % value


def stop(processes):
    for p in processes:
        if p.poll() is None:
            p.kill()
            p.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bench', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--threads', type=int, default=os.cpu_count())
    ap.add_argument('--rounds', type=int, default=3)
    ap.add_argument('--min-time', type=float, default=0.3)
    ap.add_argument('--before', help='a second ozo_bench (e.g. of the code before a change), run in the same rounds')
    ap.add_argument('--busy', type=int, default=0,
                    help='processes spinning beside the run: each round times OZO on all threads first without them, '
                         'then everything with them, and the table gives the share of the quiet speed kept')
    ap.add_argument('operations', nargs='*')
    a = ap.parse_args()

    start_load = load()
    print('load average at start: %.2f %.2f %.2f' % start_load, flush=True)
    inputs = os.path.join(a.work, 'inputs')
    images = make_inputs(inputs)
    import cv2
    cv2.setNumThreads(-1)
    scratch = tempfile.mkdtemp(prefix='ozo-compare-')
    table = peers(images, scratch)
    ops = a.operations or list(table)
    unknown = [o for o in ops if o not in table]
    if unknown:
        raise SystemExit('unknown operations: %s\nknown: %s' % (' '.join(unknown), ' '.join(table)))
    # A goal against another operation (a conversion's copy) needs that operation.
    for (op, _), (kind, _) in GOALS.items():
        if op in ops and kind in table and kind not in ops:
            ops.append(kind)
    busy = []
    atexit.register(stop, busy)

    def spin(on):
        if on and not busy:
            busy.extend(subprocess.Popen([sys.executable, '-c', 'while True: pass']) for _ in range(a.busy))
            time.sleep(0.2)  # let them take their cores
        elif not on:
            stop(busy)
            busy.clear()
    if a.busy:
        print('%d busy processes beside the run (each operation also timed without them, same round)' % a.busy,
              flush=True)
    quiet = {}  # (op, threads) -> [seconds per round] without the busy processes
    faults = {}  # (op, n) -> [page faults a call per round]
    threads = [1] if a.threads == 1 else [1, a.threads]
    ozo = {}   # (op, n) -> [seconds per round]
    peer = {}  # (op, n) -> [seconds per round]
    before = {}  # (op, n) -> [seconds per round] of --before
    for r in range(a.rounds):
        for op in ops:
            if a.busy:
                spin(False)
                t = run_ozo(a.bench, op, inputs, a.threads, a.min_time)
                quiet.setdefault((op, a.threads), []).append(t[a.threads])
                spin(True)
            if a.before:
                for n, t in run_ozo(a.before, op, inputs, a.threads, a.min_time, optional=True).items():
                    before.setdefault((op, n), []).append(t)
            seconds = run_ozo(a.bench, op, inputs, a.threads, a.min_time, faults)
            pixels, _, make = table[op]
            per_thread = op.startswith('fft_') or op in PER_THREAD
            shared = None if per_thread or make is None else time_peer(make(a.threads), a.min_time)
            for n in threads:
                ozo.setdefault((op, n), []).append(seconds[n])
                peer.setdefault((op, n), []).append(time_peer(make(n), a.min_time) if per_thread else shared)
            if per_thread:
                cv2.setNumThreads(-1)
            print('round %d/%d %-22s OZO %s  peer %s%s' % (r + 1, a.rounds, op,
                  ' '.join('%.2f ms' % (seconds[n] * 1e3) for n in threads),
                  ' '.join(ms(peer[(op, n)][-1]) for n in threads),
                  '  quiet %.2f ms' % (quiet[(op, a.threads)][-1] * 1e3) if a.busy else ''), flush=True)
    spin(False)

    full = SIDE * SIDE
    rows = []
    for op in ops:
        pixels, name, make = table[op]
        side = OZO_SIDE.get(op, SIDE)
        mine = side * side
        for n in threads:
            ozo_rate = mine / statistics.median(ozo[(op, n)]) * 1e-6
            peer_rate = pixels / statistics.median(peer[(op, n)]) * 1e-6 if make else None
            ratio = (statistics.median((mine / o) / (pixels / p) for o, p in zip(ozo[(op, n)], peer[(op, n)]))
                     if make else None)
            key = (op, 'all' if n == a.threads and n != 1 else 1)
            goal, met, against = '', '', ratio
            if key in GOALS:
                kind, value = GOALS[key]
                if kind == 'scale':
                    against = statistics.median(o1 / on for o1, on in zip(ozo[(op, 1)], ozo[(op, n)]))
                    goal = '>= %.1fx 1 thread (%.2f)' % (value, against)
                elif kind in table:
                    against = statistics.median(c / o for c, o in zip(ozo[(kind, n)], ozo[(op, n)]))
                    goal = '>= %.2fx %s (%.2f)' % (value, kind, against)
                elif kind == 'faults':
                    against = statistics.median(faults[(op, n)])
                    goal = '<= %d faults a call (%.1f)' % (value, against)
                else:
                    goal = '>= %.1fx' % value
                met = 'met' if (against <= value if kind == 'faults' else against >= value) else 'short'
            kept = kept_met = None
            if (op, n) in quiet and n != 1:
                kept = statistics.median(q / o for q, o in zip(quiet[(op, n)], ozo[(op, n)]))
                kept_met = 'met' if kept >= BUSY_KEEPS else 'short'
            before_ratio = (statistics.median((mine / o) / (pixels / p) for o, p in zip(before[(op, n)], peer[(op, n)]))
                            if (op, n) in before and make else None)
            rows.append(dict(kept=kept, kept_met=kept_met, before_ratio=before_ratio, operation=op, size='%dx%d' % (side, side), type=next((t for t in op.split('_') if t in ('u8', 'u16', 'f32', 'rgb')), 'u8'), threads=n,
                             ozo_mps=ozo_rate, peer=name, peer_mps=peer_rate, ratio=ratio, goal=goal, met=met,
                             goal_value=GOALS.get(key, ('', None))[1], goal_kind=GOALS.get(key, ('', None))[0],
                             goal_ratio=against, own=GOALS.get(key, ('',))[0] == 'scale' or GOALS.get(key, ('',))[0] in table))
    end_load = load()

    print()
    kept_head = '  %-17s' % ('busy: quiet kept' if a.busy else '')
    print('%-22s %-9s %-4s %3s %10s %10s %7s %7s  %-28s %-5s%s  %s' % ('operation', 'size', 'type', 'thr', 'OZO MP/s',
          'peer MP/s', 'ratio', 'before', 'goal', '', kept_head, 'peer'))
    for w in rows:
        kept = ('  %-17s' % ('' if w['kept'] is None else '%.2f >= %.3f %s' % (w['kept'], BUSY_KEEPS, w['kept_met']))
                if a.busy else '')
        print('%-22s %-9s %-4s %3d %10.1f %10s %7s %7s  %-28s %-5s%s  %s' % (w['operation'], w['size'], w['type'],
              w['threads'], w['ozo_mps'], opt('%.1f', w['peer_mps']), opt('%.2f', w['ratio']),
              opt('%.2f', w['before_ratio']), w['goal'], w['met'], kept, w['peer']))
    print('load average at start: %.2f %.2f %.2f; at end: %.2f %.2f %.2f' % (start_load + end_load))
    print('vector level: %s (OZO_SIMD=%s)' % (', '.join(sorted(set(LEVELS.values()))) or '-',
                                              os.environ.get('OZO_SIMD', 'unset')))
    if a.busy:
        print('with %d busy processes beside the run' % a.busy)
    goals = [w for w in rows if w['met']]
    short = [w for w in goals if w['met'] == 'short']
    print('goals: %d met, %d short%s' % (len(goals) - len(short), len(short),
          ''.join('\n  short: %s %d thr (%s)' % (w['operation'], w['threads'], w['goal']) for w in short)))
    if a.busy:
        kept = [w for w in rows if w['kept'] is not None]
        lost = [w for w in kept if w['kept_met'] == 'short']
        print('beside %d busy: %d of %d keep %.3f of their quiet speed%s' % (a.busy, len(kept) - len(lost), len(kept),
              BUSY_KEEPS, ''.join('\n  short: %s (%.2f)' % (w['operation'], w['kept']) for w in lost)))

    os.makedirs(os.path.dirname(os.path.abspath(a.out)) or '.', exist_ok=True)
    with open(a.out + '.csv', 'w') as f:
        f.write('operation,size,type,threads,ozo_mps,peer,peer_mps,ratio,goal,met,before_ratio,busy_kept,busy_met\n')
        for w in rows:
            f.write('%s,%s,%s,%d,%.2f,%s,%s,%s,%s,%s,%s,%s,%s\n' % (w['operation'], w['size'], w['type'], w['threads'],
                    w['ozo_mps'], w['peer'], opt('%.2f', w['peer_mps'], ''), opt('%.3f', w['ratio'], ''), w['goal'], w['met'],
                    opt('%.3f', w['before_ratio'], ''), opt('%.3f', w['kept'], ''), w['kept_met'] or ''))
        f.write('# load at start %.2f %.2f %.2f, at end %.2f %.2f %.2f\n' % (start_load + end_load))
        if a.busy:
            f.write('# %d busy processes beside the run\n' % a.busy)
    chart(rows, a.out + '.png', start_load, end_load)
    print('wrote %s.csv and %s.png' % (a.out, a.out))


def chart(rows, path, start_load, end_load):
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt
    labels = ['%s  %d thr' % (w['operation'], w['threads']) for w in rows]
    # Rows against OZO itself show that ratio; the fault counts have no ratio and sit at 1, coloured.
    values = [w['goal_ratio'] if w['own'] else 1.0 if w['ratio'] is None else w['ratio'] for w in rows]
    colours = ['#3a7' if w['met'] == 'met' else '#d54' if w['met'] == 'short' else '#79b' for w in rows]
    fig, ax = plt.subplots(figsize=(9, 0.22 * len(rows) + 1.6))
    ys = np.arange(len(rows))[::-1]
    ax.barh(ys, values, color=colours)
    for yy, w in zip(ys, rows):
        if w['before_ratio'] is not None and not w['goal_kind'].startswith(('copy_', 'scale')):
            ax.plot([w['before_ratio']], [yy], marker='o', mfc='none', mec='k', ms=4)
        if w['goal_kind'] == 'faults':
            ax.text(1.05, yy, '%.0f faults a call (at most %d)' % (w['goal_ratio'], w['goal_value']), va='center', fontsize=6)
        elif w['goal_value']:
            ax.plot([w['goal_value']] * 2, [yy - 0.45, yy + 0.45], color='k', lw=2)
    ax.axvline(1.0, color='grey', lw=0.8, ls='--')
    ax.set_xscale('log')
    ax.set_yticks(ys)
    ax.set_yticklabels(labels, fontsize=7)
    ax.set_xlabel('OZO speed / peer speed (median of rounds; black tick: goal; green met, red short; circle: before)')
    ax.set_title('OZO beside its peers, %s; load %.1f at start, %.1f at end' % (
        datetime.date.today().isoformat(), start_load[0], end_load[0]), fontsize=9)
    fig.tight_layout()
    fig.savefig(path, dpi=110)


if __name__ == '__main__':
    main()
