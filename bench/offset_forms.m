## offset_forms (image_file, side, what)
## The costs by offset ({D, y} with the prior p) against the dense f1 and one table with weights on the
## noisy camera photograph (side x side uint8, raw, column-major), 4-connected, total variation of weight
## 25, in the Octave process that calls the module.
##   what = "time": every case solved in rounds that alternate their order, the minimum per case and the
##          ratios of minima; the labellings of the dense and the offset forms must agree.
##   what = a case name: the memory of that case's call alone, in a process of its own: VmHWM after the
##          call minus VmRSS before it, the peak counter reset (/proc/self/clear_refs) once the inputs are
##          built.
## Cases: dense8_l1, offset8_l1, dense8_l2, offset8_l2 (K = 256), offset16_l1 (K = 65536, the image times
## 257, weight 25 * 257), offset16_huber (the same with Huber data, t = 500).
function offset_forms (image_file, side, what)
  fid = fopen (image_file, "r");
  I = reshape (fread (fid, Inf, "uint8=>uint8"), side, side);
  fclose (fid);
  E = rungcut_grid_edges ([side side], 4);
  names = {"dense8_l1", "offset8_l1", "dense8_l2", "offset8_l2", "offset16_l1", "offset16_huber"};
  if (! strcmp (what, "time"))
    args = inputs (what, I, E);
    % The module loaded by a call too small to leave memory behind that the measured call could reuse.
    rungcut_mex (int32 (zeros (2, 0)), int32 (0), int32 (0));
    fid = fopen ("/proc/self/clear_refs", "w"); fputs (fid, "5"); fclose (fid);
    before = status ("VmRSS");
    x = rungcut_mex (args{:});
    peak = status ("VmHWM");
    printf ("%s memory %.0f bytes/pixel\n", what, 1024 * (peak - before) / numel (I));
    return;
  endif
  rounds = 5;
  t = Inf (1, numel (names));
  for r = 1:rounds
    order = 1:numel (names);
    if (mod (r, 2) == 0) order = fliplr (order); endif
    x = cell (1, numel (names));
    for c = order
      args = inputs (names{c}, I, E);
      tic; x{c} = rungcut_mex (args{:}); t(c) = min (t(c), toc);
      clear args;
    endfor
    assert (isequal (x{1}, x{2}) && isequal (x{3}, x{4}), "the dense and the offset forms disagree");
  endfor
  for c = 1:numel (names)
    printf ("%-16s %8.1f ms\n", names{c}, 1000 * t(c));
  endfor
  printf ("offset / dense, L1: %.2f   L2: %.2f\n", t(2) / t(1), t(4) / t(3));
  printf ("16-bit L1 / 8-bit L1 (offset forms): %.2f\n", t(5) / t(2));
endfunction

## The arguments of one case; a dense f1 is gathered from a 256 x 256 table of costs.
function args = inputs (name, I, E)
  w = 25 * ones (1, columns (E), "int32");
  switch (name)
    case {"dense8_l1", "dense8_l2"}
      d = int32 ((0:255)' - (0:255));
      C = ifelse_abs (d, name);
      f1 = C(:, double (I(:)) + 1);
      args = {E, f1, rungcut_convex_f2(256, "tv"), w};
    case {"offset8_l1", "offset8_l2"}
      d = int32 (-255:255);
      p = 25 * rungcut_convex_f2 (256, "tv", "offset");
      args = {E, {ifelse_abs(d, name), int32(I)}, p};
    case "offset16_l1"
      K = 65536;
      D = int32 (abs (-(K-1):(K-1)));
      p = int32 (25 * 257) * rungcut_convex_f2 (K, "tv", "offset");
      args = {E, {D, int32(257) * int32(I)}, p};
    case "offset16_huber"
      K = 65536; t = 500; a = abs (-(K-1):(K-1));
      D = int32 ((a <= t) .* a .^ 2 + (a > t) .* (2 * t * a - t ^ 2));
      p = int32 (25 * 257) * rungcut_convex_f2 (K, "tv", "offset");
      args = {E, {D, int32(257) * int32(I)}, p};
    otherwise
      error ("offset_forms: unknown case %s", name);
  endswitch
endfunction

function C = ifelse_abs (d, name)
  if (strfind (name, "l1")) C = abs (d); else C = d .^ 2; endif
endfunction

function kb = status (field)
  s = fileread ("/proc/self/status");
  kb = str2double (regexp (s, [field ":\\s*(\\d+)"], "tokens", "once"){1});
endfunction
