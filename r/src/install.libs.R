# Installs the package's shared object and, when TARROW_PLUGIN names the
# plug-in at install time, a copy of it, which grouper() then finds without
# being told.
libs <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(libs, recursive = TRUE, showWarnings = FALSE)
file.copy(Sys.glob(paste0("*", SHLIB_EXT)), libs, overwrite = TRUE)
plugin <- Sys.getenv("TARROW_PLUGIN")
if (nzchar(plugin)) {
  if (!file.exists(plugin)) stop("tarrow: TARROW_PLUGIN names ", plugin, ", which does not exist")
  folder <- file.path(R_PACKAGE_DIR, "plugin")
  dir.create(folder, recursive = TRUE, showWarnings = FALSE)
  file.copy(plugin, file.path(folder, basename(plugin)), overwrite = TRUE)
}
