\name{schema}
\alias{schema}
\alias{report}
\alias{modes}
\title{The plug-in's schema, preparation report and modes}
\description{
\code{schema} gives the plug-in's schema document: every mode with its input
and output fields. \code{report} gives the report of the grouper's
preparation: the tables loaded, the modes prepared and, where something went
wrong, its \code{Problems}. \code{modes} gives the names of the modes.
}
\usage{
schema(g)
report(g)
modes(g)
}
\arguments{
  \item{g}{a grouper made by \code{\link{grouper}}.}
}
\value{
\code{schema} and \code{report}: named lists read from the plug-in's JSON
(arrays of strings become character vectors). \code{modes}: a character
vector.
}
\seealso{\code{\link{grouper}}}
\examples{
refdata <- Sys.getenv("TARROW_REFDATA")
if (nzchar(refdata) && nzchar(Sys.getenv("TARROW_PLUGIN"))) {
  g <- grouper(refdata)
  print(modes(g))
  fields <- schema(g)$SpellEpisode$Modes[[1]]$InputEpisodeFields
  print(vapply(fields, function(field) field$Name, ""))
  print(report(g)$Loaded)
  close(g)
}
}
