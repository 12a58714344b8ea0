# One table of cases fed to the tool (tarrow group --csv) and to group_df:
# both apply the host core's rules, so they give the same rows, the same
# refusal and the same warnings.

apc_header <- "Id,Age,SEX,CLASSPAT,ADMISORC,ADMIMETH,DISDEST,DISMETH,EpiDur,MAINSPEF,TRETSPEF,NEOCARE"
apc_row <- "67,2,1,19,21,19,1,4,300,300,8"
host_cases <- list(
  list("numbered and list codes, mode in any case", "em",
       "Id,Age,AEPatGroup,Invest_1,Invest_2,Treat\n1,45,10,05,01,01;05\n2,51,60,02,,\n"),
  list("a misspelt column", "EM", "Id,Age,AEPatGroup,Invset\n1,45,10,05\n"),
  list("a misspelt numbered column", "APC",
       paste0(apc_header, ",Diagnsis_1,Diagnosis_2\n1,", apc_row, ",K359,J181\n")),
  list("a gap in a numbered family", "APC", paste0(apc_header, ",Diagnosis_2\n1,", apc_row, ",K359\n")),
  list("a missing required column", "EM", "Id,AEPatGroup,Invest\n1,10,05\n"),
  list("blank spell keys", "EM",
       "SpellId,Id,Age,AEPatGroup,Invest\n,1,45,10,05\n,2,45,10,05\ns1,3,45,10,05\ns1,4,45,10,05\n,5,45,10,05\n",
       key = "SpellId"),
  list("a key that comes back", "EM",
       "SpellId,Id,Age,AEPatGroup,Invest\ns1,1,45,10,05\ns2,1,45,10,05\ns1,2,45,10,05\n", key = "SpellId"),
  list("unknown columns, one of them kept", "EM", "Id,Age,AEPatGroup,Invest,Ward,Note\n1,45,10,05,W1,n\n",
       keep = "Note"),
  list("errors and no HRG", "EM", "Id,Age,AEPatGroup,Invest,Treat\n1,abc,10,05,\n2,40,10,04,07\n")
)

# A note without its place: the tool names a file's line, R a frame's row.
located <- function(notes) sort(sub("^TABLE:[0-9]+:", "TABLE:N:", notes))

tool_run <- function(path, mode, key, keep) {
  errors <- tempfile()
  on.exit(unlink(errors))
  args <- c("group", "--refdata", refdata_dir(), "--mode", mode, "--csv", path, "--allow-failures",
            if (!is.null(key)) c("--spell-key", key), if (!is.null(keep)) c("--keep", paste(keep, collapse = ",")))
  output <- suppressWarnings(system2(file.path(build_dir(), "tarrow"), args, stdout = TRUE, stderr = errors))
  status <- attr(output, "status")
  notes <- grep(path, grep("^tarrow", readLines(errors), value = TRUE), value = TRUE, fixed = TRUE)
  notes <- gsub(path, "TABLE", sub("^[^:]*: ", "", notes), fixed = TRUE)
  list(status = if (is.null(status) || status == 1) 0L else status, output = output, notes = located(notes))
}

r_run <- function(g, path, mode, key, keep) {
  TABLE <- read.csv(path, colClasses = "character", check.names = FALSE)  # blank cells become NA
  notes <- character()
  out <- withCallingHandlers(
    tryCatch(group_df(g, TABLE, mode, spell_key = key, keep = keep), tarrow_input_error = function(e) e),
    warning = function(w) {
      notes <<- c(notes, sub("^tarrow: ", "", conditionMessage(w)))
      invokeRestart("muffleWarning")
    })
  if (inherits(out, "tarrow_input_error")) return(list(status = 2L, notes = sub("^tarrow: ", "", conditionMessage(out))))
  list(status = 0L, output = as_cells(out), notes = located(notes))
}

test_that("the tool and group_df agree on every case of the table", {
  g <- test_grouper()
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  for (case in host_cases) {
    writeLines(case[[3]], path, sep = "")
    tool <- tool_run(path, case[[2]], case$key, case$keep)
    r <- r_run(g, path, case[[2]], case$key, case$keep)
    expect_identical(r$status, tool$status, label = case[[1]])
    expect_identical(r$notes, tool$notes, label = case[[1]])
    if (tool$status == 0L) {
      expected <- read.csv(text = tool$output, colClasses = "character", na.strings = character(0), check.names = FALSE)
      expect_identical(r$output, expected, label = case[[1]])
    }
  }
})
