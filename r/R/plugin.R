# Requests, explanations, the schema and the preparation report.

group_json <- function(g, requests, parse = FALSE) {
  pointer <- pointer_of(g)
  if (!is.character(requests)) stop("tarrow: requests is a character vector of JSON requests", call. = FALSE)
  .tarrow_process(pointer, enc2utf8(requests), isTRUE(parse))
}

explain <- function(g, request) {
  pointer <- pointer_of(g)
  if (!is_text(request)) stop("tarrow: request is one JSON request", call. = FALSE)
  .tarrow_explain(pointer, enc2utf8(request))
}

schema <- function(g) .tarrow_schema(pointer_of(g))

report <- function(g) .tarrow_report(pointer_of(g))

modes <- function(g) .tarrow_modes(pointer_of(g))
