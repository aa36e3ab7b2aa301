# native end-to-end tests
