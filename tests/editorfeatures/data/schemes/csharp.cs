#region Greeting
/* A greeting
   in C#. */
using System;
class Hello {
  // The entry point
  static void Main() {
    var path = @"C:\temp\""file""";
    char c = 'x';
    double d = 2.5;
    int n = 42;
    Console.WriteLine("Hello " + path + c + d + n);
  }
}
#endregion
