# Throughput of the R package beside the CSV tool, on the same rows.
#
#     Rscript bench/r/df_throughput.R BUILD_DIR [ROWS]
#
# With the package installed (see docs/r.md). For each mode it
# makes an extract of ROWS rows (default 200,000) from the package's copies of
# the bundled examples, each copy of a spell under a key of its own, and
# times `tarrow group --csv --jobs 1` on it (the whole process, reading and
# writing CSV) and group_df on the same rows already in a data frame, and
# with read.csv of the same file. Each figure is the best of three runs, in
# rows per second.
library(tarrow)

args <- commandArgs(TRUE)
if (!length(args)) stop("usage: Rscript bench/r/df_throughput.R BUILD_DIR [ROWS]")
build <- normalizePath(args[1])
rows <- if (length(args) > 1) as.integer(args[2]) else 200000L
refdata <- file.path(build, "refdata")
examples <- system.file("extdata", package = "tarrow")
corpora <- list(APC = c("apc.csv", "apc-spell.csv"), NAC = "nac.csv", EM = "em.csv", ACC = "acc.csv",
                NCC = "ncc.csv", PCC = "pcc.csv", NRD = "nrd.csv")

best_of <- function(runs, action) min(vapply(seq_len(runs), function(i) system.time(action())[["elapsed"]], 0))

read_extract <- function(path) read.csv(path, colClasses = "character", na.strings = character(0), check.names = FALSE)

extract <- function(files, rows) {
  parts <- lapply(file.path(examples, files), read_extract)
  columns <- unique(unlist(lapply(parts, names)))
  base <- do.call(rbind, lapply(parts, function(part) {
    part[setdiff(columns, names(part))] <- ""
    part[columns]
  }))
  copies <- ceiling(rows / nrow(base))
  frame <- base[rep(seq_len(nrow(base)), copies)[seq_len(rows)], , drop = FALSE]
  frame$SpellId <- paste0(frame$SpellId, "-", (seq_len(rows) - 1L) %/% nrow(base))
  rownames(frame) <- NULL
  frame
}

g <- grouper(refdata, plugin = file.path(build, "libtarrow.so"))
scratch <- tempfile("tarrow-bench-")
dir.create(scratch)
cat(sprintf("rows per corpus: %s\n", format(rows, big.mark = ",")))
cat(sprintf("%-5s %14s %14s %8s %14s %8s\n", "mode", "tool rows/s", "group_df", "ratio", "with read.csv", "ratio"))
for (mode in names(corpora)) {
  frame <- extract(corpora[[mode]], rows)
  path <- file.path(scratch, paste0(tolower(mode), ".csv"))
  write.csv(frame, path, row.names = FALSE)
  tool <- best_of(3, function() {
    status <- system2(file.path(build, "tarrow"), c("group", "--refdata", refdata, "--mode", mode, "--csv", path,
                                                    "--spell-key", "SpellId", "--jobs", "1", "--quiet",
                                                    "--allow-failures", "-o", "/dev/null"))
    if (status != 0) stop("tarrow group failed on ", path)
  })
  in_frame <- best_of(3, function() group_df(g, frame, mode, spell_key = "SpellId"))
  with_read <- best_of(3, function() group_df(g, read_extract(path), mode, spell_key = "SpellId"))
  cat(sprintf("%-5s %14s %14s %7.2fx %14s %7.2fx\n", mode, format(round(rows / tool), big.mark = ",", scientific = FALSE),
              format(round(rows / in_frame), big.mark = ",", scientific = FALSE), tool / in_frame,
              format(round(rows / with_read), big.mark = ",", scientific = FALSE), tool / with_read))
}
unlink(scratch, recursive = TRUE)
