# The tests need a build of the plug-in and the tool: TARROW_BUILD names its
# folder (libtarrow.so, tarrow and refdata/ inside). Without it they skip.
build_dir <- function() {
  build <- Sys.getenv("TARROW_BUILD")
  if (!nzchar(build) || !file.exists(file.path(build, "libtarrow.so"))) skip("TARROW_BUILD does not name a build")
  normalizePath(build)
}

refdata_dir <- function() file.path(build_dir(), "refdata")

test_grouper <- function() grouper(refdata_dir(), plugin = file.path(build_dir(), "libtarrow.so"))

example_files <- function(pattern) {
  files <- list.files(system.file("extdata", package = "tarrow"), pattern = pattern, full.names = TRUE)
  expect_gt(length(files), 0)
  files
}

# "apc-spell.csv" -> "APC"
example_mode <- function(path) toupper(sub("[-.].*$", "", basename(path)))

read_extract <- function(path) read.csv(path, colClasses = "character", na.strings = character(0), check.names = FALSE)

run_tool <- function(...) {
  output <- system2(file.path(build_dir(), "tarrow"), c(...), stdout = TRUE, stderr = FALSE)
  status <- attr(output, "status")
  expect_true(is.null(status) || status <= 1)
  output
}

# A frame as the tool's CSV cells: text, NA as empty, flags as true/false.
as_cells <- function(frame) {
  frame <- as.data.frame(frame)
  attr(frame, "counts") <- NULL
  for (name in names(frame)) {
    column <- frame[[name]]
    if (is.logical(column)) column <- ifelse(column, "true", "false")
    column <- as.character(column)
    column[is.na(column)] <- ""
    frame[[name]] <- column
  }
  rownames(frame) <- NULL
  frame
}
