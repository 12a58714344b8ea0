library(testthat)
library(tarrow)

test_check("tarrow")
