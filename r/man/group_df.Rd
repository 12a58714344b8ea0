\name{group_df}
\alias{group_df}
\title{Group a data frame of episodes}
\description{
Groups the rows of a data frame and returns one output row per input row, with
the columns and conventions of \code{tarrow group --csv}.
}
\usage{
group_df(g, df, mode, spell_key = NULL, keep = NULL)
}
\arguments{
  \item{g}{a grouper made by \code{\link{grouper}}.}
  \item{df}{a data frame (or data.table) whose columns are named as the
    mode's input fields (see \code{\link{schema}}). A code array is either
    numbered columns (\code{Diagnosis_1}, \code{Diagnosis_2}, ...), one column
    of \code{;}-separated codes, or a list column of code vectors.}
  \item{mode}{the mode, in any letter case: one of \code{\link{modes}(g)}.}
  \item{spell_key}{a column whose consecutive equal values form one request
    (the episodes of a spell, the days of a stay), the value becoming the
    spell's \code{Id}; a blank or \code{NA} key is a request of its own.
    Without it each row is a request.}
  \item{keep}{columns copied into the output and not sent.}
}
\details{
Cells are sent as text: \code{NA} is a field the row does not give, a whole
number is sent without a decimal point, a \code{Date} as YYYYMMDD. Read
extracts with \code{colClasses = "character"} so that codes keep their
leading zeros.

Columns that are not input fields are named in one warning and ignored,
unless kept; rows with a blank spell key are counted in one warning; a key
that comes back after other keys starts another request, with a warning naming
it (the first 20); and the
columns of a code array that are numbers (whose codes may have lost leading
zeros) are named in one warning.
}
\value{
A data frame (a data.table when \code{df} is one) with the row names of
\code{df}: \code{Id} and the key column as they were given, the kept columns,
the mode's episode output fields, its spell output fields prefixed
\code{Spell_} (for modes that show them, such as APC), \code{Success} and
\code{Spell_Success} (logical) and \code{Errors}
(\code{Field[Index]: Message 'Value'}, joined with \code{" | "}, spell errors
first; \code{""} when none). Counts and numbers of days (\code{EpiDur},
\code{EpiCount}, \code{CRITICALCAREDAYS}, \code{Calc_CC_Days}) are integers;
other output fields are text, arrays joined with \code{;}; \code{NA} where the
answer leaves the field out. The attribute
\code{counts} gives the records (requests), and how many were grouped, had no
HRG and failed.
}
\section{Errors}{
Columns the grouping cannot use raise a condition of class
\code{tarrow_input_error} naming them, and nothing is grouped: an unknown
mode, a column named twice, a code array given both whole and numbered or
numbered with a gap, a column within two edits of a field name (a
misspelling), a missing required field, or a \code{keep} or key column that
is not there.
}
\seealso{\code{\link{grouper}}, \code{\link{group_json}}}
\examples{
refdata <- Sys.getenv("TARROW_REFDATA")
if (nzchar(refdata) && nzchar(Sys.getenv("TARROW_PLUGIN"))) {
  g <- grouper(refdata)
  extract <- read.csv(system.file("extdata", "apc-spell.csv", package = "tarrow"),
                      colClasses = "character", na.strings = character(0))
  out <- group_df(g, extract, "APC", spell_key = "SpellId")
  print(table(out$Spell_HRG[!duplicated(out$SpellId)]))
  print(attr(out, "counts"))
  close(g)
}
}
