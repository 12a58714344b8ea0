\name{group_json}
\alias{group_json}
\title{Group JSON requests}
\description{
Sends each request, as \code{CS_Process} takes it, to the plug-in and returns
the answers in order.
}
\usage{
group_json(g, requests, parse = FALSE)
}
\arguments{
  \item{g}{a grouper made by \code{\link{grouper}}.}
  \item{requests}{a character vector of JSON requests.}
  \item{parse}{\code{TRUE} to return each answer as a list rather than text.}
}
\value{
A character vector of the plug-in's answers, unchanged (\code{"{}"} for a
request it cannot use), or with \code{parse = TRUE} a list of the answers,
each a named list (arrays of strings become character vectors).
}
\seealso{\code{\link{explain}}, \code{\link{group_df}}}
\examples{
refdata <- Sys.getenv("TARROW_REFDATA")
if (nzchar(refdata) && nzchar(Sys.getenv("TARROW_PLUGIN"))) {
  g <- grouper(refdata)
  requests <- readLines(system.file("extdata", "em.jsonl", package = "tarrow"))
  print(group_json(g, requests[1:2]))
  close(g)
}
}
