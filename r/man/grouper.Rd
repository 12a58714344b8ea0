\name{grouper}
\alias{grouper}
\alias{close.tarrow_grouper}
\alias{print.tarrow_grouper}
\alias{tarrow_prepare_error}
\title{Prepare the Tarrow plug-in with a reference set}
\description{
Loads a private copy of the plug-in and prepares it with a directory of
enciphered reference tables. Each grouper has its own copy, so that two
groupers prepared with different reference sets never group against each
other's tables. The copy is unloaded when the grouper is closed or collected.
}
\usage{
grouper(refdata, key = NULL, key_file = NULL, plugin = NULL)

\method{close}{tarrow_grouper}(con, ...)

\method{print}{tarrow_grouper}(x, ...)
}
\arguments{
  \item{refdata}{the reference directory, with or without a trailing \code{/}.}
  \item{key}{the pass phrase of the reference files. Without \code{key} and
    \code{key_file} the plug-in reads the environment variable
    \code{TARROW_REFDATA_KEY}, else takes its build's default.}
  \item{key_file}{a file whose one line is the pass phrase, read as
    \code{tarrow --key-file} reads it; not with \code{key}.}
  \item{plugin}{the plug-in's path; by default the environment variable
    \code{TARROW_PLUGIN}, else the copy installed with the package.}
  \item{con, x}{a grouper.}
  \item{...}{not used.}
}
\value{
A grouper, of class \code{tarrow_grouper}. \code{close} returns \code{NULL}
invisibly; a closed grouper refuses every call.
}
\section{Errors}{
A failed preparation signals a condition of class
\code{tarrow_prepare_error}. Its \code{problems} element is the list of the
preparation report's \code{Problems} (each with \code{Kind}, \code{File},
\code{Path} and \code{Reason}), its \code{report} element the whole report,
and its message gives each problem as every host prints it:
\code{File: Reason (Path)}.
}
\seealso{\code{\link{group_df}}, \code{\link{report}}}
\examples{
refdata <- Sys.getenv("TARROW_REFDATA")
if (nzchar(refdata) && nzchar(Sys.getenv("TARROW_PLUGIN"))) {
  g <- grouper(refdata)
  print(modes(g))
  close(g)
  failed <- tryCatch(grouper(refdata, key = "not the pass phrase"),
                     tarrow_prepare_error = function(e) e)
  print(conditionMessage(failed))
}
}
