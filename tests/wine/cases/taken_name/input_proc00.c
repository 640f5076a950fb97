an earlier result
