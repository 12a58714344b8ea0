# A grouper: a private copy of the plug-in, prepared with one reference set.

grouper <- function(refdata, key = NULL, key_file = NULL, plugin = NULL) {
  if (!is_text(refdata)) stop("tarrow: refdata is one directory name", call. = FALSE)
  if (!is.null(key) && !is.null(key_file)) stop("tarrow: give key or key_file, not both", call. = FALSE)
  if (!is.null(key_file)) key <- read_key_file(key_file)
  if (!is.null(key) && (!is_text(key) || !nzchar(key))) stop("tarrow: key is one pass phrase that is not empty", call. = FALSE)
  path <- find_plugin(plugin)
  pointer <- .tarrow_load(path)
  g <- structure(list(pointer = pointer, refdata = refdata, plugin = path), class = "tarrow_grouper")
  if (!.tarrow_prepare(pointer, refdata, key)) {
    report <- .tarrow_report(pointer)
    reasons <- .tarrow_problems(pointer)
    .tarrow_close(pointer)
    problems <- report[["Problems"]]
    if (is.null(problems)) problems <- list()
    if (!length(reasons)) reasons <- "the plug-in gave no reason (see the condition's report)"
    message <- paste0("tarrow: preparation with ", refdata, " failed: ", paste(reasons, collapse = "; "))
    stop(prepare_error(message, report, problems))
  }
  g
}

close.tarrow_grouper <- function(con, ...) {
  .tarrow_close(con$pointer)
  invisible(NULL)
}

print.tarrow_grouper <- function(x, ...) {
  state <- if (.tarrow_is_open(x$pointer)) "prepared with" else "closed; was prepared with"
  cat("<tarrow grouper, ", state, " ", x$refdata, ">\n", sep = "")
  invisible(x)
}

# The plug-in's path: `plugin`, else $TARROW_PLUGIN, else the copy installed
# with the package.
find_plugin <- function(plugin) {
  if (is.null(plugin)) plugin <- Sys.getenv("TARROW_PLUGIN")
  if (!is_text(plugin)) stop("tarrow: plugin is one file name", call. = FALSE)
  if (nzchar(plugin)) {
    if (!file.exists(plugin)) stop("tarrow: no plug-in at ", plugin, call. = FALSE)
    return(normalizePath(plugin))
  }
  installed <- system.file("plugin", "libtarrow.so", package = "tarrow")
  if (nzchar(installed)) return(installed)
  stop("tarrow: cannot find the plug-in; name it with plugin= or TARROW_PLUGIN, ",
       "or install the package with TARROW_PLUGIN set", call. = FALSE)
}

# The pass phrase in `path`: its one line, without the line end; the tool's
# --key-file reads it the same way.
read_key_file <- function(path) {
  if (!is_text(path)) stop("tarrow: key_file is one file name", call. = FALSE)
  size <- file.info(path)$size
  if (is.na(size) || dir.exists(path)) stop("tarrow: cannot read the key file ", path, call. = FALSE)
  bytes <- readBin(path, "raw", size)
  if (length(bytes) && bytes[length(bytes)] == as.raw(10)) bytes <- bytes[-length(bytes)]
  if (length(bytes) && bytes[length(bytes)] == as.raw(13)) bytes <- bytes[-length(bytes)]
  if (!length(bytes)) stop("tarrow: the key file ", path, " is empty", call. = FALSE)
  if (any(bytes %in% as.raw(c(0, 10, 13)))) stop("tarrow: the key file ", path, " holds more than one line", call. = FALSE)
  rawToChar(bytes)
}

prepare_error <- function(message, report, problems = list()) {
  structure(class = c("tarrow_prepare_error", "error", "condition"),
            list(message = message, call = NULL, problems = problems, report = report))
}

input_error <- function(message) {
  structure(class = c("tarrow_input_error", "error", "condition"), list(message = message, call = NULL))
}

is_text <- function(x) is.character(x) && length(x) == 1 && !is.na(x)

pointer_of <- function(g) {
  if (!inherits(g, "tarrow_grouper")) stop("tarrow: g is a grouper made by tarrow::grouper()", call. = FALSE)
  g$pointer
}
