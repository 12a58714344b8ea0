# The R package, the tool and the plug-in's own answers agree on the same rows.

test_that("group_df gives the rows of tarrow group --csv on every example extract", {
  g <- test_grouper()
  for (path in example_files("\\.csv$")) {
    mode <- example_mode(path)
    tool <- run_tool("group", "--refdata", refdata_dir(), "--mode", mode, "--csv", path,
                     "--spell-key", "SpellId", "--quiet", "--allow-failures")
    expected <- read.csv(text = tool, colClasses = "character", na.strings = character(0), check.names = FALSE)
    got <- as_cells(group_df(g, read_extract(path), tolower(mode), spell_key = "SpellId"))
    expect_identical(got, expected, label = basename(path))
  }
})

test_that("group_json answers every example request as tarrow group does, byte for byte", {
  g <- test_grouper()
  for (path in example_files("\\.jsonl$")) {
    requests <- readLines(path, encoding = "UTF-8")
    requests <- requests[nzchar(trimws(requests))]
    expected <- run_tool("group", "--refdata", refdata_dir(), "--quiet", "--allow-failures", path)
    expect_identical(group_json(g, requests), enc2utf8(expected), label = basename(path))
  }
})

test_that("typed columns, list columns and row names give the answers of the text extract", {
  g <- test_grouper()
  text <- read_extract(system.file("extdata", "ncc.csv", package = "tarrow"))
  expected <- group_df(g, text, "NCC", spell_key = "SpellId")
  typed <- text
  typed$Id <- as.integer(typed$Id)
  typed$Age_days <- as.numeric(typed$Age_days)
  typed$CCDate <- as.Date(typed$CCDate, "%Y%m%d")
  typed$SpellId <- factor(typed$SpellId)
  typed$CCAC <- strsplit(typed$CCAC, ";", fixed = TRUE)
  rownames(typed) <- paste0("r", seq_len(nrow(typed)))
  expect_silent(got <- group_df(g, typed, "NCC", spell_key = "SpellId"))
  expect_identical(rownames(got), rownames(typed))
  # Id and the key come back as they went in.
  expect_identical(got$Id, typed$Id)
  expect_identical(got$SpellId, typed$SpellId)
  expect_identical(as_cells(got), as_cells(expected))
})

test_that("a missing number, NA or NaN, is a field the row does not give", {
  g <- test_grouper()
  em <- read_extract(system.file("extdata", "em.csv", package = "tarrow"))[1:3, ]
  text <- em
  text$Age <- c("45", NA, "")
  numbers <- em
  numbers$Age <- c(45, NA, NaN)
  expect_identical(as_cells(group_df(g, numbers, "EM", spell_key = "SpellId")),
                   as_cells(group_df(g, text, "EM", spell_key = "SpellId")))
})

test_that("numbered code columns and one column of codes give the same answers", {
  g <- test_grouper()
  numbered <- read_extract(system.file("extdata", "apc.csv", package = "tarrow"))
  codes <- grep("^Diagnosis_", names(numbered), value = TRUE)
  joined <- numbered[setdiff(names(numbered), codes)]
  joined$Diagnosis <- sub(";+$", "", do.call(paste, c(numbered[codes], sep = ";")))
  expect_identical(as_cells(group_df(g, joined, "APC", spell_key = "SpellId")),
                   as_cells(group_df(g, numbered, "APC", spell_key = "SpellId")))
})

test_that("an empty frame gives the columns and types of a full one", {
  g <- test_grouper()
  full <- read_extract(system.file("extdata", "apc-spell.csv", package = "tarrow"))
  empty <- group_df(g, full[0, ], "APC", spell_key = "SpellId")
  grouped <- group_df(g, full, "APC", spell_key = "SpellId")
  expect_identical(nrow(empty), 0L)
  expect_identical(vapply(empty, typeof, ""), vapply(grouped, typeof, ""))
  expect_identical(typeof(grouped$Spell_EpiCount), "integer")
})

test_that("kept columns are copied and counts use the three outcomes", {
  g <- test_grouper()
  extract <- read_extract(system.file("extdata", "em.csv", package = "tarrow"))
  extract$Ward <- paste0("W", seq_len(nrow(extract)))
  out <- group_df(g, extract, "EM", spell_key = "SpellId", keep = "Ward")
  expect_identical(names(out)[1:3], c("Id", "SpellId", "Ward"))
  expect_identical(out$Ward, extract$Ward)
  counts <- attr(out, "counts")
  expect_identical(names(counts), c("records", "grouped", "no HRG", "failed"))
  expect_identical(counts[["records"]], nrow(extract))
  expect_identical(sum(counts[-1]), counts[["records"]])
})

test_that("a data.table comes back as a data.table", {
  skip_if_not_installed("data.table")
  g <- test_grouper()
  extract <- read_extract(system.file("extdata", "em.csv", package = "tarrow"))
  out <- group_df(g, data.table::as.data.table(extract), "EM", spell_key = "SpellId")
  expect_true(data.table::is.data.table(out))
  expect_identical(as_cells(out), as_cells(group_df(g, extract, "EM", spell_key = "SpellId")))
})

test_that("explain, schema, report and modes read the plug-in's documents", {
  g <- test_grouper()
  request <- readLines(system.file("extdata", "em.jsonl", package = "tarrow"), n = 1)
  explained <- explain(g, request)
  answer <- group_json(g, request, parse = TRUE)[[1]]
  expect_identical(explained$Episodes[[1]]$HRG, answer$Episodes[[1]]$HRG)
  expect_false(is.null(explained$Trace))
  expect_identical(modes(g), vapply(schema(g)$SpellEpisode$Modes, function(m) m$Name, ""))
  expect_true(report(g)$Loaded)
})
