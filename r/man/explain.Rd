\name{explain}
\alias{explain}
\title{Why a record got its HRG}
\description{
Groups one request through \code{CS_Explain}: the answer of
\code{\link{group_json}} with the trace of every step of each record.
}
\usage{
explain(g, request)
}
\arguments{
  \item{g}{a grouper made by \code{\link{grouper}}.}
  \item{request}{one JSON request.}
}
\value{The answer as a named list, its \code{Trace} the steps.}
\seealso{\code{\link{group_json}}}
\examples{
refdata <- Sys.getenv("TARROW_REFDATA")
if (nzchar(refdata) && nzchar(Sys.getenv("TARROW_PLUGIN"))) {
  g <- grouper(refdata)
  request <- readLines(system.file("extdata", "em.jsonl", package = "tarrow"), n = 1)
  str(explain(g, request), max.level = 1)
  close(g)
}
}
