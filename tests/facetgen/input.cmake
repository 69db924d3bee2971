# test targets for start-up, input, strip plan and bucketing
