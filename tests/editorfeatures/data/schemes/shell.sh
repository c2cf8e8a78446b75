#!/bin/sh
# Greets the world.
greet() {
  name="${1:-world}"
  echo "Hello $name" 'and others' --loud
  count=$(ls | wc -l)
  if [ "$count" -gt 42 ] && true; then
    return 1
  fi
}
echo $HOME "\$escaped at $(date)"
greet "$@"
