## denoise_case (mode, dir, n, kind)
## The Octave side of bench/denoise_vs_chambolle.sh, on the n x n raw images that
## bench/denoise_chambolle.py wrote into dir.
##   mode "time": rungcut_denoise of the noisy image with RUNGCUT_THREADS unset, 8 and 1, each the
##     minimum of 3 runs after one untimed call, from the uint8 image to the uint8 result: the
##     default (l2, weight 25); with n = 512 also l1 at 8 bits (weight 25) and at 16 bits (the image
##     times 257, weight 25 * 257, the call the 16-bit figures are quoted for, and weight 25, the
##     same problem as at 8 bits), and l2 at 16 bits with weight 25 * 257. Prints
##     "time <case> <threads> <seconds>" and "psnr <dB>" of the default result.
##   mode "memory": one call of the case kind ("u8_l2", "u16_l2" or "u16_l1") and the memory it
##     took: VmHWM after the call minus VmRSS before it, from /proc/self/status. VmHWM is the peak
##     since the process started, so this runs in a fresh process per case, and before the
##     measurement only the image is loaded and one call on a 2 x 2 image is made (it loads the
##     module and parses the helpers, whose memory is not the call's). Prints "memory <kind>
##     <bytes per pixel>".
function denoise_case (mode, dir, n, kind)
  I = read_image (fullfile (dir, sprintf ("camera%d_noisy.u8", n)), n);
  switch (mode)
    case "time"
      time_cases (I, dir, n);
    case "memory"
      memory_case (I, kind);
    otherwise
      error ("denoise_case: mode must be time or memory");
  endswitch
endfunction

function I = read_image (file, n)
  f = fopen (file, "r");
  I = fread (f, [n n], "uint8=>uint8")';     # row-major on disk
  fclose (f);
endfunction

function time_cases (I, dir, n)
  I16 = 257 * uint16 (I);
  cases = {"u8_l2", @() rungcut_denoise(I, 25)};
  if (n == 512)
    cases = [cases; {"u8_l1", @() rungcut_denoise(I, 25, "data", "l1");
                     "u16_l1", @() rungcut_denoise(I16, 25 * 257, "data", "l1");
                     "u16_l1_w25", @() rungcut_denoise(I16, 25, "data", "l1");
                     "u16_l2", @() rungcut_denoise(I16, 25 * 257)}];
  endif
  for threads = {"", "8", "1"}
    if (isempty (threads{1}))
      unsetenv ("RUNGCUT_THREADS");
      label = "all";
    else
      setenv ("RUNGCUT_THREADS", threads{1});
      label = threads{1};
    endif
    for k = 1:rows (cases)
      cases{k, 2} ();
      best = Inf;
      for r = 1:3
        t = tic ();
        J = cases{k, 2} ();
        best = min (best, toc (t));
      endfor
      printf ("time %s %s %.4f\n", cases{k, 1}, label, best);
    endfor
  endfor
  unsetenv ("RUNGCUT_THREADS");
  clean = read_image (fullfile (dir, sprintf ("camera%d_clean.u8", n)), n);
  J = rungcut_denoise (I, 25);
  printf ("psnr %.2f\n", 10 * log10 (255 ^ 2 / mean ((double (J(:)) - double (clean(:))) .^ 2)));
endfunction

function memory_case (I, kind)
  switch (kind)
    case "u8_l2"
      args = {25};
    case "u16_l2"
      I = 257 * uint16 (I);
      args = {25 * 257};
    case "u16_l1"
      I = 257 * uint16 (I);
      args = {25 * 257, "data", "l1"};
    otherwise
      error ("denoise_case: unknown memory case %s", kind);
  endswitch
  rungcut_denoise (I(1:2, 1:2), args{:});
  before = status_kb ("VmRSS");
  J = rungcut_denoise (I, args{:});
  peak = status_kb ("VmHWM");
  printf ("memory %s %.1f\n", kind, (peak - before) * 1024 / numel (I));
endfunction

function kb = status_kb (field)
  m = regexp (fileread ("/proc/self/status"), [field ':\s*(\d+)'], "tokens", "once");
  kb = str2double (m{1});
endfunction
