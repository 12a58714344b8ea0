# Data frames in, data frames out, in the column conventions of
# `tarrow group --csv`: the host core maps the columns, builds the requests
# and flattens the answers; R only turns cells into text and back.

group_df <- function(g, df, mode, spell_key = NULL, keep = NULL) {
  pointer <- pointer_of(g)
  if (!is.data.frame(df)) stop("tarrow: df is a data frame", call. = FALSE)
  if (!is_text(mode)) stop("tarrow: mode is one mode name, such as \"APC\"", call. = FALSE)
  if (!is.null(spell_key) && (!is_text(spell_key) || !nzchar(spell_key)))
    stop("tarrow: spell_key is one column name", call. = FALSE)
  if (!is.null(keep) && (!is.character(keep) || anyNA(keep))) stop("tarrow: keep is a character vector of column names", call. = FALSE)
  name <- frame_name(substitute(df))
  columns <- names(df)
  if (is.null(columns)) columns <- character(length(df))
  cells <- lapply(seq_along(df), function(i) text_cells(df[[i]], columns[i]))
  result <- .tarrow_group_columns(pointer, cells, enc2utf8(columns), mode,
                                  if (is.null(spell_key)) "" else spell_key, as.character(keep), name,
                                  vapply(df, is.numeric, NA, USE.NAMES = FALSE))
  for (w in result$warnings) warning(paste0("tarrow: ", w), call. = FALSE)
  if (!is.null(result$error)) stop(input_error(paste0("tarrow: ", result$error)))
  out <- result$columns
  # Id, the key and the kept columns come back as they went in, with their types.
  for (i in which(result$input > 0)) out[[i]] <- df[[result$input[i]]]
  rows <- .row_names_info(df, type = 0L)
  out <- structure(out, class = "data.frame", row.names = if (is.character(rows)) rows else c(NA_integer_, -nrow(df)))
  if (inherits(df, "data.table")) out <- data.table::as.data.table(out)
  attr(out, "counts") <- stats::setNames(result$counts, c("records", "grouped", "no HRG", "failed"))
  out
}

# The name of the frame in messages: the expression it was given as, when short.
frame_name <- function(expression) {
  text <- paste(deparse(expression, width.cutoff = 60L), collapse = " ")
  if (nchar(text) > 40L) "df" else text
}

# One column as the text the plug-in reads, NA for a missing cell: dates as
# YYYYMMDD, whole numbers without a decimal point, a list of code vectors as
# ";"-separated codes.
text_cells <- function(x, name) {
  if (is.character(x)) return(enc2utf8(x))
  if (is.factor(x)) return(enc2utf8(as.character(x)))
  if (inherits(x, "Date") || inherits(x, "POSIXt")) return(format(x, "%Y%m%d"))
  if (is.integer(x) || is.logical(x)) return(as.character(x))
  if (is.double(x)) {
    text <- as.character(x)
    whole <- is.finite(x) & x == trunc(x) & abs(x) < 1e15
    text[whole] <- sprintf("%.0f", x[whole])
    text[is.na(x)] <- NA_character_  # NaN too, which as.character writes out
    return(text)
  }
  if (is.list(x)) {
    return(vapply(x, function(codes) {
      if (!is.atomic(codes)) stop(input_error(paste0("tarrow: the column ", name, " holds a list of ", class(codes)[1], " values, which cannot be sent")))
      codes <- codes[!is.na(codes)]
      if (length(codes)) paste(enc2utf8(as.character(codes)), collapse = ";") else NA_character_
    }, ""))
  }
  stop(input_error(paste0("tarrow: the column ", name, " holds ", class(x)[1], " values, which cannot be sent")))
}
