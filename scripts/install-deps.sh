#!/bin/sh
# Installs every build and test dependency from Debian 12's packages.
# Run it as root or as a user who may use sudo: a fresh container or CI
# runner is root and has no sudo, a workstation the other way round.
set -eu
if [ "$(id -u)" != 0 ]; then exec sudo sh "$0" "$@"; fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  build-essential cmake ninja-build pkg-config python3 ca-certificates git \
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc \
  libssl-dev libcurl4-openssl-dev libsimdjson-dev libmsgpack-cxx-dev \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  clang libclang-rt-14-dev lld \
  golang-go protoc-gen-go protoc-gen-go-grpc golang-github-golang-protobuf-1-5-dev \
  golang-google-grpc-dev golang-github-hashicorp-go-plugin-dev \
  golang-github-hashicorp-go-hclog-dev \
  golang-github-zclconf-go-cty-dev golang-github-hashicorp-hcl-v2-dev
