#!/bin/sh
# Starts vorlen from its installed asset tree. Everything is found relative
# to this script, so an installed tree can be moved as a whole.
self=$0
case $self in */*) ;; *) self=./$self ;; esac
# A link to the launcher (say from ~/bin) leads back into the tree.
while [ -L "$self" ]; do
    link=$(readlink -- "$self") || break
    case $link in
        /*) self=$link ;;
        *) self=${self%/*}/$link ;;
    esac
done
prefix=$(cd -P -- "${self%/*}/.." && pwd) || exit 1
# The game opens its files relative to the working directory.
cd -- "$prefix/share/vorlen" || exit 1
exec "$prefix/libexec/vorlen/vorlen" "$@"
