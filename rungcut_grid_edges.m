function [E, len] = rungcut_grid_edges(sz, conn)
% RUNGCUT_GRID_EDGES  Edge list of a 2-D or 3-D pixel grid, in the form rungcut_mex takes.
%
%   E = RUNGCUT_GRID_EDGES(SZ) is the int32 2 x nE edge list of the 4-connected grid of size
%   SZ = [rows cols] (pass size(I) of a gray image), or of the 6-connected grid of size
%   SZ = [rows cols slices] (size(V) of a volume).
%
%   E = RUNGCUT_GRID_EDGES(SZ, CONN) chooses the neighbourhood: 4 or 8 for a 2-D grid,
%   6, 18 or 26 for a 3-D grid (faces; faces and edges; faces, edges and corners).
%
%   [E, LEN] = RUNGCUT_GRID_EDGES(...) also returns the length of every edge (1 x nE double:
%   1, sqrt(2) or sqrt(3)), handy for weighting diagonal edges, e.g. W = LAMBDA ./ LEN.
%
%   Vertex ids are 0-based column-major pixel indices: the pixel I(r, c, s) is vertex
%   (r-1) + rows*(c-1) + rows*cols*(s-1), so column v+1 of a cost table F1 built from I(:)'
%   belongs to vertex v. Each neighbouring pair appears once; the first vertex of an edge
%   always has the smaller id. Edges come grouped by direction, and within a direction in
%   column-major order of their first pixel.
%
%   The number of edges of a rows x cols grid is (rows-1)*cols + rows*(cols-1) for CONN = 4,
%   plus 2*(rows-1)*(cols-1) for CONN = 8.
%
%   Example: a total-variation prior of weight 3 on the grid of a gray image I with K levels
%     E = rungcut_grid_edges(size(I), 4);
%     x = rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv'), int32(3 * ones(1, size(E, 2))));
%
%   See also RUNGCUT_MEX, RUNGCUT_CONVEX_F2, RUNGCUT_CONTRAST_WEIGHTS, RUNGCUT_STEREO_COSTS,
%   RUNGCUT_ENERGY.

  if (nargin < 1 || nargin > 2)
    error('rungcut_grid_edges: expected rungcut_grid_edges(SZ) or rungcut_grid_edges(SZ, CONN)');
  end
  if (~isnumeric(sz) || ~isreal(sz) || isempty(sz) || numel(sz) > 3 || ...
      any(sz(:) < 0) || any(sz(:) ~= round(sz(:))))
    error('rungcut_grid_edges: SZ must hold 1 to 3 non-negative integer extents, e.g. size(I)');
  end
  sz = double(sz(:)');
  if (nargin < 2)
    if (numel(sz) == 3 && sz(3) > 1)
      conn = 6;
    else
      conn = 4;
    end
  end
  if (~isnumeric(conn) || ~isscalar(conn))
    error('rungcut_grid_edges: CONN must be 4 or 8 (2-D grid), or 6, 18 or 26 (3-D grid)');
  end
  sz = [sz, ones(1, 3 - numel(sz))];
  switch (conn)
    case {4, 8}
      if (sz(3) ~= 1)
        error('rungcut_grid_edges: CONN = %d is a 2-D neighbourhood but SZ has %d slices; use 6, 18 or 26', ...
              conn, sz(3));
      end
      reach = conn / 4;             % 1: axis neighbours only, 2: also diagonals
    case {6, 18, 26}
      reach = find(conn == [6 18 26]);
    otherwise
      error('rungcut_grid_edges: CONN must be 4 or 8 (2-D grid), or 6, 18 or 26 (3-D grid)');
  end
  if (any(sz > intmax('int32')) || prod(sz) > double(intmax('int32')))
    error('rungcut_grid_edges: a grid of %g vertices exceeds the int32 range of vertex ids', prod(sz));
  end

  % The forward half of the neighbourhood: offsets whose last non-zero component is positive,
  % so that the second vertex of every edge has the larger id.
  [o1, o2, o3] = ndgrid(-1:1, -1:1, -1:1);
  offsets = [o1(:), o2(:), o3(:)];
  nz = sum(offsets ~= 0, 2);
  lastnz = zeros(size(nz));
  for k = 1:3
    lastnz(offsets(:, k) ~= 0) = offsets(offsets(:, k) ~= 0, k);
  end
  keep = nz >= 1 & nz <= reach & lastnz > 0;
  if (conn == 4 || conn == 8)
    keep = keep & offsets(:, 3) == 0;
  end
  offsets = offsets(keep, :);
  % Axis directions first (down the columns, then along the rows, then across slices), then
  % the diagonals.
  [~, order] = sortrows([sum(offsets ~= 0, 2), fliplr(abs(offsets)), offsets]);
  offsets = offsets(order, :);

  % Each direction fills its own columns of E, preallocated: the second vertex of an edge is the
  % first plus the direction's id offset, so only the first vertices are gathered from the grid.
  ids = reshape(int32(0:prod(sz) - 1), sz);
  ndir = size(offsets, 1);
  ranges = cell(ndir, 3);
  counts = zeros(1, ndir);
  for k = 1:ndir
    for d = 1:3
      ranges{k, d} = max(1, 1 - offsets(k, d)):min(sz(d), sz(d) - offsets(k, d));
    end
    counts(k) = numel(ranges{k, 1}) * numel(ranges{k, 2}) * numel(ranges{k, 3});
  end
  strides = [1, sz(1), sz(1) * sz(2)];
  E = zeros(2, sum(counts), 'int32');
  if (nargout > 1)
    len = zeros(1, sum(counts));
  end
  at = 0;
  for k = 1:ndir
    cols = at + 1:at + counts(k);
    first = ids(ranges{k, :});
    E(1, cols) = first(:);
    E(2, cols) = first(:) + int32(offsets(k, :) * strides');
    if (nargout > 1)
      len(cols) = sqrt(sum(offsets(k, :) .^ 2));
    end
    at = at + counts(k);
  end
end

%!test
%! % A 2 x 3 grid: ids 0 2 4 / 1 3 5; vertical edges first, then horizontal.
%! E = rungcut_grid_edges([2 3]);
%! assert(class(E), 'int32');
%! assert(E, int32([0 2 4 0 1 2 3; 1 3 5 2 3 4 5]));
%! [E8, len] = rungcut_grid_edges([2 3], 8);
%! assert(E8(:, 1:7), E);
%! assert(sortrows(double(E8(:, 8:end))'), [0 3; 1 2; 2 5; 3 4]);
%! assert(len, [ones(1, 7), sqrt(2) * ones(1, 4)], 1e-15);

%!test
%! % Against a brute-force neighbour search, for every neighbourhood and some odd shapes.
%! cases = {[4 5], 4; [4 5], 8; [1 6], 4; [6 1], 8; [3 4 2], 6; [3 4 2], 18; [3 2 4], 26; ...
%!          [2 2 2], 26; [1 1 5], 6; [0 3], 4; [1 1], 8};
%! for c = 1:size(cases, 1)
%!   sz = cases{c, 1}; conn = cases{c, 2};
%!   [E, len] = rungcut_grid_edges(sz, conn);
%!   s3 = [sz, ones(1, 3 - numel(sz))];
%!   [r, q, s] = ndgrid(1:s3(1), 1:s3(2), 1:s3(3));
%!   P = [r(:), q(:), s(:)];
%!   n = size(P, 1);
%!   want = zeros(0, 2);
%!   for i = 1:n
%!     for j = i + 1:n
%!       d = abs(P(i, :) - P(j, :));
%!       nz = sum(d ~= 0);
%!       reach = [1 2 1 2 3];
%!       if (all(d <= 1) && nz >= 1 && nz <= reach(conn == [4 8 6 18 26]))
%!         want(end + 1, :) = [i j] - 1;
%!       end
%!     end
%!   end
%!   assert(size(E, 1), 2);
%!   assert(isequal(sortrows(double(E)'), sortrows(want)), 'case %d', c);
%!   assert(all(E(1, :) < E(2, :)));
%!   d = P(double(E(1, :)) + 1, :) - P(double(E(2, :)) + 1, :);
%!   assert(len, sqrt(sum(d .^ 2, 2))', 1e-12);
%! end

%!test
%! % Default neighbourhoods follow the number of extents.
%! assert(rungcut_grid_edges([3 3]), rungcut_grid_edges([3 3], 4));
%! assert(rungcut_grid_edges([3 3 2]), rungcut_grid_edges([3 3 2], 6));
%! assert(rungcut_grid_edges([3 3 1]), rungcut_grid_edges([3 3], 4));
%! assert(size(rungcut_grid_edges([7 9], 8), 2), 6 * 9 + 7 * 8 + 2 * 6 * 8);

%!test
%! % The grid solves with the module: a 1-D signal with a step keeps its step.
%! E = rungcut_grid_edges([1 8]);
%! noisy = [0 0 1 0 2 2 1 2];
%! K = 3;
%! f1 = int32(abs((0:K - 1)' - noisy) * 2);
%! f2 = rungcut_convex_f2(K, 'tv', 3 * ones(1, size(E, 2)));
%! assert(rungcut_mex(E, f1, f2), int32([0 0 0 0 2 2 2 2]'));
%! assert(rungcut_mex(E, f1, rungcut_convex_f2(K, 'tv'), int32(3 * ones(1, size(E, 2)))), ...
%!        int32([0 0 0 0 2 2 2 2]'));
%! % A grid with one edge solves as it is.
%! assert(rungcut_mex(rungcut_grid_edges([1 2]), int32([0 9; 9 0]), rungcut_convex_f2(2, 'tv'), int32(4)), ...
%!        int32([0; 1]));

%!error <CONN must be 4 or 8> rungcut_grid_edges([3 3], 5)
%!error <2-D neighbourhood but SZ has 2 slices> rungcut_grid_edges([3 3 2], 8)
%!error <non-negative integer extents> rungcut_grid_edges([3 -1])
%!error <non-negative integer extents> rungcut_grid_edges([3 2.5])
%!error <non-negative integer extents> rungcut_grid_edges([2 2 2 2])
%!error <exceeds the int32 range> rungcut_grid_edges([65536 65536])
%!error <expected rungcut_grid_edges> rungcut_grid_edges()
