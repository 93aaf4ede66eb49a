function names = package_index(file)
  % The function names an Octave package INDEX file lists: its indented lines.
  lines = strsplit(fileread(file), "\n");
  names = strtrim(lines(! cellfun(@isempty, regexp(lines, '^\s+\S', 'once'))));
end
