"""The test bench: test Windows machines (machine, console), the local HTTPS vendor site, the
product's names as the tests meet them (product), the helper programs put into a machine, and
one module per domain (installation, service, firewall, signing), with the pytest fixtures."""
