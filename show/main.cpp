// The show's main function.
int main()
{
    return 0;
}
