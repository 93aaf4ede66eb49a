// MEX gateway of rungcut_mex.
