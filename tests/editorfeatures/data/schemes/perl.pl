#!/usr/bin/perl
# Greets the world.
use strict;
my $name = "world";
my @items = ('a', 'b');
my $ratio = 0.5;
if ($name =~ /wor(ld)/i) {
    print "Hello $name\n" x 42;
}
sub greet { return length($name) + $ratio; }
=pod

Documentation for the greeter.

=cut
greet();
