# Bad input is refused with a classed condition naming the column, the row or
# the reason; nothing is shifted or merged silently.

apc_extract <- function() read_extract(system.file("extdata", "apc.csv", package = "tarrow"))

rename <- function(frame, from, to) {
  names(frame)[names(frame) == from] <- to
  frame
}

test_that("columns the host core refuses raise tarrow_input_error naming them", {
  g <- test_grouper()
  apc <- apc_extract()
  cases <- list(
    list(frame = rename(apc, "Diagnosis_1", "Diagnsis_1"), args = list(), says = "Diagnsis_1 (did you mean Diagnosis_1?)"),
    list(frame = apc[setdiff(names(apc), "Diagnosis_1")], args = list(), says = "Diagnosis_2 is given without Diagnosis_1"),
    list(frame = cbind(apc, Diagnosis = "J181"), args = list(), says = "both as one column and as numbered columns: Diagnosis"),
    list(frame = rename(apc, "Age", "SEX"), args = list(), says = "named more than once: SEX"),
    list(frame = apc, args = list(keep = "Ward"), says = "Ward"),
    list(frame = apc, args = list(spell_key = "Spell"), says = "spell key column Spell"),
    list(frame = apc, args = list(mode = "APX"), says = "unknown mode 'APX'"),
    list(frame = transform(apc, Age = I(as.list(Age)), Note = I(lapply(Age, function(a) mean))), args = list(),
         says = "column Note holds")
  )
  for (case in cases) {
    args <- utils::modifyList(list(g = g, df = case$frame, mode = "APC"), case$args)
    refused <- tryCatch(suppressWarnings(do.call(group_df, args)), error = identity)
    expect_s3_class(refused, "tarrow_input_error")
    expect_true(grepl(case$says, conditionMessage(refused), fixed = TRUE), label = conditionMessage(refused))
  }
  expect_error(group_df(g, apc[setdiff(names(apc), "EpiDur")], "APC", spell_key = "SpellId"),
               class = "tarrow_input_error", regexp = "requires: EpiDur")
})

test_that("unknown columns are named in one warning and blank keys never merge rows", {
  g <- test_grouper()
  apc <- apc_extract()
  apc$Ward <- "A1"
  expect_warning(group_df(g, apc, "APC", spell_key = "SpellId"), "ignored: Ward")
  em <- read_extract(system.file("extdata", "em.csv", package = "tarrow"))[c(1, 1, 1), ]
  em$SpellId <- c("", NA, "  ")
  expect_warning(out <- group_df(g, em, "EM", spell_key = "SpellId"), "3 rows have a blank spell key SpellId")
  expect_identical(attr(out, "counts")[["records"]], 3L)
  em$SpellId <- c("a", "b", "a")
  expect_warning(out <- group_df(g, em, "EM", spell_key = "SpellId"),
                 "em:3: the spell key a appears again after other keys; its rows form another request")
  expect_identical(attr(out, "counts")[["records"]], 3L)
  em <- read_extract(system.file("extdata", "em.csv", package = "tarrow"))
  em$Invest <- as.numeric(sub(";.*", "", em$Invest))
  expect_warning(group_df(g, em, "EM", spell_key = "SpellId"), "may have lost leading zeros: Invest")
})

test_that("preparation failures raise tarrow_prepare_error with the report", {
  wrong <- tryCatch(grouper(refdata_dir(), key = "not the pass phrase", plugin = file.path(build_dir(), "libtarrow.so")),
                    error = identity)
  expect_s3_class(wrong, "tarrow_prepare_error")
  # The plug-in's own reasons, as every host prints them.
  expect_match(conditionMessage(wrong), "preparation with .* failed: pass phrase probably wrong")
  expect_identical(wrong$problems[[1]]$Kind, "Key")
  expect_false(is.null(wrong$report$Files))
  absent <- file.path(refdata_dir(), "absent")
  expect_error(grouper(absent, plugin = file.path(build_dir(), "libtarrow.so")), class = "tarrow_prepare_error",
               regexp = paste0("Code.csv.enc: No such file or directory (", absent, "/Code.csv.enc)"), fixed = TRUE)
})

test_that("the key comes from key or from the one line of key_file, never both", {
  plugin <- file.path(build_dir(), "libtarrow.so")
  expect_error(grouper(refdata_dir(), key = "a", key_file = "b", plugin = plugin), "not both")
  expect_error(grouper(refdata_dir(), key = "", plugin = plugin), "not empty")
  file <- tempfile()
  on.exit(unlink(file))
  writeLines(c("one", "two"), file)
  expect_error(grouper(refdata_dir(), key_file = file, plugin = plugin), "holds more than one line")
  writeLines("wrong phrase", file)
  expect_error(grouper(refdata_dir(), key_file = file, plugin = plugin), class = "tarrow_prepare_error")
  expect_error(grouper(refdata_dir(), key_file = tempfile(), plugin = plugin), "cannot read the key file")
})

test_that("each grouper has its own plug-in, and a closed one refuses to group", {
  g <- test_grouper()
  other <- test_grouper()
  try(grouper(refdata_dir(), key = "not the pass phrase", plugin = file.path(build_dir(), "libtarrow.so")), silent = TRUE)
  request <- readLines(system.file("extdata", "em.jsonl", package = "tarrow"), n = 1)
  expect_identical(group_json(other, request), group_json(g, request))
  close(other)
  expect_error(group_json(other, request), "the grouper is closed")
  expect_identical(group_json(g, request), group_json(test_grouper(), request))
  expect_error(group_json(g, NA_character_), "request 1 is NA")
  expect_error(grouper(refdata_dir(), plugin = file.path(refdata_dir(), "absent.so")), "no plug-in at")
})

test_that("a grouper's copy of the plug-in is unloaded when it is closed or collected", {
  skip_if_not(file.exists("/proc/self/maps"))
  # Each copy's folder, as the mappings of its (removed) file name it.
  loaded <- function() {
    maps <- readLines("/proc/self/maps")
    length(unique(unlist(regmatches(maps, gregexpr("tarrow-plugin-[^/]+", maps)))))
  }
  gc()
  before <- loaded()
  g <- test_grouper()
  other <- test_grouper()
  expect_identical(loaded(), before + 2L)
  close(g)
  expect_identical(loaded(), before + 1L)
  rm(other)
  gc()
  expect_identical(loaded(), before)
})
